#include "host/windows/utf8.h"

#include <algorithm>

namespace quorvane {

WideName::WideName(std::string_view utf8) {
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                           wide_.data(), static_cast<int>(wide_.size() - 1));
  wide_[utf8.empty() ? 0 : static_cast<std::size_t>(length)] = L'\0';
}

std::size_t ToUtf8(std::wstring_view wide, std::span<char> area) {
  // Too long for the area: as many whole characters as fit, a surrogate pair kept whole.
  for (std::size_t units = wide.size(); units > 0 && !area.empty();) {
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(units), area.data(),
                              static_cast<int>(area.size()), nullptr, nullptr);
    if (length > 0) return static_cast<std::size_t>(length);
    --units;
    if (units > 0 && IS_HIGH_SURROGATE(wide[units - 1])) --units;
  }
  return 0;
}

bool EqualIgnoringAsciiCase(std::string_view left, std::string_view right) {
  const auto fold = [](char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  };
  return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                    [&](char a, char b) { return fold(a) == fold(b); });
}

}  // namespace quorvane
