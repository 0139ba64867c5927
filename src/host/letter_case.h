// Letter case as DOS names know it, on every host: ASCII letters only, compared in upper case;
// every other byte (of UTF-8) or unit (of UTF-16) as it is.
#pragma once

#include <cstddef>
#include <string_view>

namespace quorvane {

template <typename Char>
constexpr Char UpperCase(Char c) {
  return c >= Char{'a'} && c <= Char{'z'} ? static_cast<Char>(c - Char{'a'} + Char{'A'}) : c;
}

template <typename Char>
constexpr bool EqualIgnoringCase(std::basic_string_view<Char> left,
                                 std::basic_string_view<Char> right) {
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (UpperCase(left[i]) != UpperCase(right[i])) return false;
  }
  return true;
}

constexpr bool EqualIgnoringCase(std::string_view left, std::string_view right) {
  return EqualIgnoringCase<char>(left, right);
}

}  // namespace quorvane
