// Reaches the console of another running program, as the person before its window would:
//
//   other_console PROCESS screen   prints what that console's screen buffer holds, as UTF-8
//   other_console PROCESS key      presses the space bar in it
//
// PROCESS is the program's process id; this program leaves its own console and attaches to
// that one.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "helper_text.h"

namespace {

int PrintScreen() {
  const std::optional<std::wstring> text = quorvane::testing::ConsoleScreen();
  if (!text) return 1;
  const std::string narrow = quorvane::testing::Narrow(*text);
  std::fwrite(narrow.data(), 1, narrow.size(), stdout);
  return 0;
}

int PressKey() {
  const HANDLE input =
      ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  INPUT_RECORD keys[2]{};
  for (int i = 0; i < 2; ++i) {
    keys[i].EventType = KEY_EVENT;
    keys[i].Event.KeyEvent.bKeyDown = i == 0;
    keys[i].Event.KeyEvent.wRepeatCount = 1;
    keys[i].Event.KeyEvent.wVirtualKeyCode = VK_SPACE;
    keys[i].Event.KeyEvent.uChar.UnicodeChar = L' ';
  }
  DWORD written = 0;
  return ::WriteConsoleInputW(input, keys, 2, &written) && written == 2 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[2], "screen") != 0 && std::strcmp(argv[2], "key") != 0)) {
    std::fprintf(stderr, "usage: other_console PROCESS screen|key\n");
    return 2;
  }
  // Standard output stays where it was: only the console changes.
  const auto process_id = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
  ::FreeConsole();
  if (!::AttachConsole(process_id)) {
    std::fprintf(stderr, "other_console: cannot attach (error %lu)\n", ::GetLastError());
    return 1;
  }
  return std::strcmp(argv[2], "screen") == 0 ? PrintScreen() : PressKey();
}
