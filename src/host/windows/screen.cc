#include "host/windows/screen.h"

#include <array>
#include <string_view>

#include "host/windows/scoped_handle.h"

namespace quorvane {
namespace {

// The console itself, opened by name, so that a redirected standard output does not matter.
ScopedHandle OpenConsoleOutput() {
  return ScopedHandle(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                    nullptr));
}

constexpr std::wstring_view kClosesOnKey = L"Press any key to close this window.\r\n";

bool IsConsole(DWORD standard_handle) {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(standard_handle), &mode) != 0;
}

}  // namespace

void ConsoleScreen::Clear(std::uint8_t text_attribute) {
  // A run with none of its streams on a console (a scheduled task, a service, Ansible) has no
  // person in front of the console it may still be attached to; that screen is someone else's.
  if (!IsConsole(STD_INPUT_HANDLE) && !IsConsole(STD_OUTPUT_HANDLE) &&
      !IsConsole(STD_ERROR_HANDLE)) {
    return;
  }
  const ScopedHandle console = OpenConsoleOutput();
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (!console.IsOpen() || !::GetConsoleScreenBufferInfo(console.Get(), &screen)) return;
  if (!attribute_changed_) original_attribute_ = screen.wAttributes;
  const SMALL_RECT window = screen.srWindow;
  const auto width = static_cast<DWORD>(window.Right - window.Left + 1);
  for (SHORT row = window.Top; row <= window.Bottom; ++row) {
    DWORD written = 0;
    const COORD start{window.Left, row};
    ::FillConsoleOutputCharacterW(console.Get(), L' ', width, start, &written);
    ::FillConsoleOutputAttribute(console.Get(), text_attribute, width, start, &written);
  }
  ::SetConsoleTextAttribute(console.Get(), text_attribute);
  ::SetConsoleCursorPosition(console.Get(), COORD{window.Left, window.Top});
  attribute_changed_ = true;
}

void ConsoleScreen::Restore() {
  if (!attribute_changed_) return;
  const ScopedHandle console = OpenConsoleOutput();
  if (console.IsOpen() && ::SetConsoleTextAttribute(console.Get(), original_attribute_)) {
    attribute_changed_ = false;
  }
}

bool ShowsOwnConsoleWindow() {
  std::array<DWORD, 2> processes{};
  if (::GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size())) != 1) {
    return false;
  }
  // A console made without a window (CREATE_NO_WINDOW, as services and schedulers start
  // programs) or with a hidden one: nobody would see the question or could answer it.
  const HWND window = ::GetConsoleWindow();
  if (window == nullptr || !::IsWindowVisible(window)) return false;
  return IsConsole(STD_INPUT_HANDLE) && IsConsole(STD_OUTPUT_HANDLE);
}

void WaitForKey() {
  DWORD written = 0;
  ::WriteConsoleW(::GetStdHandle(STD_OUTPUT_HANDLE), kClosesOnKey.data(),
                  static_cast<DWORD>(kClosesOnKey.size()), &written, nullptr);
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  // Keys pressed before the question do not answer it.
  ::FlushConsoleInputBuffer(input);
  INPUT_RECORD event{};
  DWORD count = 0;
  while (::ReadConsoleInputW(input, &event, 1, &count)) {
    if (event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown) return;
  }
}

}  // namespace quorvane
