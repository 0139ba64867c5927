#include "host/windows/command_words.h"

#include "host/windows/win32.h"
// Declared over windows.h.
#include <shellapi.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "host/letter_case.h"
#include "host/windows/utf8.h"

namespace quorvane {
namespace {

// A word as an option's Windows spelling stands for; the word itself otherwise.
std::string_view OptionForWindowsSpelling(std::string_view word) {
  static constexpr std::array<std::array<std::string_view, 2>, 4> kSpellings = {{
      {"/check", "--check"},
      {"/log", "--log"},
      {"/help", "--help"},
      {"/version", "--version"},
  }};
  for (const auto& [windows, option] : kSpellings) {
    if (EqualIgnoringCase(word, windows)) return option;
  }
  return word;
}

std::vector<std::string> ReadWords() {
  std::vector<std::string> words;
  int count = 0;
  LPWSTR* const wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) {
    // Words that cannot be read make no command: going on as if none were typed would upgrade
    // the current folder in place of the one named, or where only a check was asked.
    static constexpr char kLine[] = "quorvane-upgrade: the command line cannot be read\r\n";
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), kLine, sizeof kLine - 1, &written, nullptr);
    ::ExitProcess(2);
  }
  bool options_end = false;
  for (int i = 1; i < count; ++i) {
    std::string text = Utf8Of(wide[i]);
    if (!options_end) {
      options_end = text == "--";
      text = std::string(OptionForWindowsSpelling(text));
    }
    words.push_back(std::move(text));
  }
  ::LocalFree(wide);
  return words;
}

std::vector<const char*> PointersTo(const std::vector<std::string>& texts) {
  std::vector<const char*> pointers;
  for (const std::string& text : texts) pointers.push_back(text.c_str());
  return pointers;
}

}  // namespace

std::span<const char* const> WindowsCommandWords() {
  static const std::vector<std::string> texts = ReadWords();
  static const std::vector<const char*> words = PointersTo(texts);
  return words;
}

}  // namespace quorvane
