// Letter case as DOS's FAT names know it: ASCII letters only, compared in upper case.
#pragma once

#include <cstddef>
#include <string_view>

namespace quorvane::dos {

constexpr char UpperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool EqualButForCase(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (UpperCase(left[i]) != UpperCase(right[i])) return false;
  }
  return true;
}

}  // namespace quorvane::dos
