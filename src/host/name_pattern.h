// The wildcards of a DOS search, on every host that matches names itself.
#pragma once

#include <cstddef>
#include <string_view>

#include "host/letter_case.h"

namespace quorvane {

// Whether `name` matches `pattern`, in which `?` stands for one character and `*` for any run
// of them; letters match without regard to case.
template <typename Char>
constexpr bool MatchesPattern(std::basic_string_view<Char> pattern,
                              std::basic_string_view<Char> name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::basic_string_view<Char>::npos;
  std::size_t resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == Char{'*'}) {
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == Char{'?'} || UpperCase(pattern[p]) == UpperCase(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::basic_string_view<Char>::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == Char{'*'}) ++p;
  return p == pattern.size();
}

constexpr bool MatchesPattern(std::string_view pattern, std::string_view name) {
  return MatchesPattern<char>(pattern, name);
}
constexpr bool MatchesPattern(std::wstring_view pattern, std::wstring_view name) {
  return MatchesPattern<wchar_t>(pattern, name);
}

}  // namespace quorvane
