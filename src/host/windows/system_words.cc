#include "host/windows/system_words.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "host/windows/utf8.h"

namespace quorvane {
namespace {

// Spaces, line ends and the full stops of the languages Windows speaks: Latin, ideographic
// (Chinese, Japanese), fullwidth and halfwidth, Devanagari, Arabic script, Armenian, Ethiopic.
constexpr std::wstring_view kClosing = L" \t\r\n\u00A0.\u3002\uFF0E\uFF61\u0964\u06D4\u0589\u1362";

}  // namespace

const char* DescribeWin32Error(DWORD error, std::span<char> area) {
  std::array<wchar_t, 1024> words{};
  // The width mask puts the message on one line.
  DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
      nullptr, error, 0, words.data(), static_cast<DWORD>(words.size()), nullptr);
  while (length > 0 && kClosing.find(words[length - 1]) != std::wstring_view::npos) --length;
  const std::size_t end =
      ToUtf8(std::wstring_view(words.data(), length), area.first(area.size() - 1));
  if (end == 0) {
    std::snprintf(area.data(), area.size(), "Windows error %lu", error);
  } else {
    area[end] = '\0';
  }
  return area.data();
}

}  // namespace quorvane
