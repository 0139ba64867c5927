// Starts a program as a test needs it and says how it ended:
//
//   launch [--in FOLDER] [--output FILE | --console-output] [--screen] -- PROGRAM [ARGUMENT...]
//
// --in starts it in FOLDER; --output sends its standard output to FILE, --console-output to the
// console itself (otherwise it inherits this program's). Prints "exit 0x........" with its exit
// code, then with --screen the text of every row of the console screen, as UTF-8 without the
// blanks that end a row.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring Widen(const char* text) {
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
  wide.resize(wide.size() - 1);
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(),
                        length, nullptr, nullptr);
  return narrow;
}

// The command line that gives the program back its arguments (none holds a quote).
std::wstring CommandLine(const std::vector<std::wstring>& words) {
  std::wstring line;
  for (const std::wstring& word : words) {
    if (!line.empty()) line += L' ';
    line += L'"' + word + L'"';
  }
  return line;
}

HANDLE Inheritable(const wchar_t* name, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return ::CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

void PrintScreen() {
  const HANDLE console =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (!::GetConsoleScreenBufferInfo(console, &screen)) {
    std::printf("no console\n");
    return;
  }
  std::wstring row(static_cast<std::size_t>(screen.dwSize.X), L' ');
  for (SHORT y = 0; y < screen.dwSize.Y; ++y) {
    DWORD read = 0;
    ::ReadConsoleOutputCharacterW(console, row.data(), static_cast<DWORD>(row.size()), COORD{0, y},
                                  &read);
    const std::size_t end = row.find_last_not_of(L' ');
    std::printf("%s\n", Narrow(end == std::wstring::npos ? L"" : row.substr(0, end + 1)).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::wstring folder;
  std::wstring output;
  bool console_output = false;
  bool screen = false;
  std::vector<std::wstring> program;
  int i = 1;
  for (; i < argc && std::string(argv[i]) != "--"; ++i) {
    const std::string word = argv[i];
    if (word == "--in" && i + 1 < argc) {
      folder = Widen(argv[++i]);
    } else if (word == "--output" && i + 1 < argc) {
      output = Widen(argv[++i]);
    } else if (word == "--console-output") {
      console_output = true;
    } else if (word == "--screen") {
      screen = true;
    } else {
      break;
    }
  }
  for (++i; i < argc; ++i) program.push_back(Widen(argv[i]));
  if (program.empty()) {
    std::fprintf(stderr,
                 "usage: launch [--in FOLDER] [--output FILE | --console-output] [--screen] -- "
                 "PROGRAM [ARGUMENT...]\n");
    return 2;
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  if (!output.empty())
    startup.hStdOutput = Inheritable(output.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
  if (console_output)
    startup.hStdOutput = Inheritable(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  if (startup.hStdOutput == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "launch: cannot open the output (error %lu)\n", ::GetLastError());
    return 2;
  }
  std::wstring line = CommandLine(program);
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &started)) {
    std::fprintf(stderr, "launch: cannot start %s (error %lu)\n", Narrow(program[0]).c_str(),
                 ::GetLastError());
    return 2;
  }
  ::WaitForSingleObject(started.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(started.hProcess, &code);
  std::printf("exit 0x%08lX\n", code);
  if (screen) PrintScreen();
  return 0;
}
