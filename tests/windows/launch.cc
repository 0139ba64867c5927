// Starts a program as a test needs it and says how it ended:
//
//   launch [--in FOLDER] [--output FILE | --console-output] [--screen]
//          [--new-console | --no-window | --detached] [--standard-handles null|invalid]
//          [--more-arguments FILE] [--escaped] -- PROGRAM [ARGUMENT...]
//
// --in starts it in FOLDER; --output sends its standard output to FILE, --console-output to the
// console itself (otherwise it inherits this program's). --new-console gives it a console (and,
// with a display, a window) of its own, as Explorer does; --no-window a console without a
// window, as services and schedulers do (CREATE_NO_WINDOW); with either, its standard input
// and output are that console's unless --output says otherwise. --detached starts it without a
// console at all (DETACHED_PROCESS); --standard-handles gives it null or invalid standard
// handles, as services and deployment tools may start programs. --more-arguments adds the lines
// of FILE (UTF-8) as arguments after the others: they reach the program on its UTF-16 command
// line as Windows gives it, whatever the locale of the terminal that started wine. With
// --escaped, "\uXXXX" in an argument stands for that one UTF-16 unit, so that an argument may
// hold what UTF-8 cannot carry: a surrogate that is not one of a pair. Prints "process
// N" with its process id as soon as it runs, "exit 0x........" with its exit code when it has
// ended, then with --screen what the console's screen buffer holds, row after row as wide as the
// buffer and with nothing between them (so that a line the console wrapped reads whole), as UTF-8.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "helper_text.h"

namespace {

using quorvane::testing::Narrow;
using quorvane::testing::Widen;

// The command line that gives the program back its arguments (none holds a quote).
std::wstring CommandLine(const std::vector<std::wstring>& words) {
  std::wstring line;
  for (const std::wstring& word : words) {
    if (!line.empty()) line += L' ';
    line += L'"' + word + L'"';
  }
  return line;
}

// `word` with each "\uXXXX" in it made the UTF-16 unit XXXX.
std::wstring Unescaped(const std::wstring& word) {
  std::wstring units;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word.compare(i, 2, L"\\u") == 0 && i + 6 <= word.size()) {
      units += static_cast<wchar_t>(std::wcstoul(word.substr(i + 2, 4).c_str(), nullptr, 16));
      i += 5;
    } else {
      units += word[i];
    }
  }
  return units;
}

std::vector<std::string> LinesOf(const std::wstring& name) {
  std::vector<std::string> lines;
  const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  std::string text;
  std::array<char, 4096> piece{};
  DWORD read = 0;
  while (::ReadFile(file, piece.data(), static_cast<DWORD>(piece.size()), &read, nullptr) &&
         read > 0) {
    text.append(piece.data(), read);
  }
  ::CloseHandle(file);
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

HANDLE Inheritable(const wchar_t* name, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return ::CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

void PrintScreen() {
  const std::optional<std::wstring> text = quorvane::testing::ConsoleScreen();
  std::fputs(text ? quorvane::testing::Narrow(*text).c_str() : "no console\n", stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::wstring folder;
  std::wstring output;
  bool console_output = false;
  bool screen = false;
  DWORD console_flags = 0;
  bool escaped = false;
  bool no_streams = false;
  HANDLE no_stream = nullptr;
  std::wstring more_arguments;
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
    } else if (word == "--new-console") {
      console_flags = CREATE_NEW_CONSOLE;
    } else if (word == "--no-window") {
      console_flags = CREATE_NO_WINDOW;
    } else if (word == "--detached") {
      console_flags = DETACHED_PROCESS;
    } else if (word == "--standard-handles" && i + 1 < argc) {
      const std::string kind = argv[++i];
      no_stream = kind == "null" ? nullptr : INVALID_HANDLE_VALUE;
      no_streams = true;
    } else if (word == "--more-arguments" && i + 1 < argc) {
      more_arguments = Widen(argv[++i]);
    } else if (word == "--escaped") {
      escaped = true;
    } else {
      break;
    }
  }
  for (++i; i < argc; ++i) program.push_back(escaped ? Unescaped(Widen(argv[i])) : Widen(argv[i]));
  if (!more_arguments.empty() && !program.empty()) {
    for (const std::string& line : LinesOf(more_arguments)) program.push_back(Widen(line.c_str()));
  }
  if (program.empty()) {
    std::fprintf(stderr,
                 "usage: launch [--in FOLDER] [--output FILE | --console-output] [--screen] "
                 "[--new-console | --no-window | --detached] [--standard-handles null|invalid] "
                 "[--more-arguments FILE] [--escaped] -- PROGRAM [ARGUMENT...]\n");
    return 2;
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // A console of its own gives it that console's handles.
  startup.dwFlags = console_flags != 0 && output.empty() ? 0 : STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  if (!output.empty())
    startup.hStdOutput = Inheritable(output.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
  if (console_output)
    startup.hStdOutput = Inheritable(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  if (no_streams) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = no_stream;
  } else if (startup.hStdOutput == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "launch: cannot open the output (error %lu)\n", ::GetLastError());
    return 2;
  }
  std::wstring line = CommandLine(program);
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, console_flags, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &started)) {
    std::fprintf(stderr, "launch: cannot start %s (error %lu)\n", Narrow(program[0]).c_str(),
                 ::GetLastError());
    return 2;
  }
  std::printf("process %lu\n", started.dwProcessId);
  std::fflush(stdout);
  ::WaitForSingleObject(started.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(started.hProcess, &code);
  std::printf("exit 0x%08lX\n", code);
  if (screen) PrintScreen();
  return 0;
}
