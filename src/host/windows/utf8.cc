/*
 * Converts names and texts between UTF-8 and UTF-16. Whole conversions call the system twice, once
 * to measure and once to fill, while ToUtf8 shortens its input until the result fits a fixed area.
 * WideName widens first and then rewrites a long name through LongForm.
 */
#include "host/windows/utf8.h"

#include <algorithm>

namespace quorvane {
namespace {

// Longer names than this take the long form: folders are refused beyond MAX_PATH - 12 in the
// short one, room for an 8.3 name in them.
constexpr std::size_t kShortFormLimit = MAX_PATH - 12;

std::wstring Widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int length =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
  return wide;
}

// The prefix turns off the system's own path parsing, so the name is made full first. Any failure
// gives back the name as it came.
std::wstring LongForm(const std::wstring& name) {
  const DWORD needed = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return name;
  std::wstring full(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(name.c_str(), needed, full.data(), nullptr);
  // On success the length leaves out the terminator that `needed` included; a result of `needed`
  // or more means the buffer was too small.
  if (length == 0 || length >= needed) return name;
  full.resize(length);
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
  // Dropping the two leading backslashes turns \\server\share into \\?\UNC\server\share.
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace

WideName::WideName(std::string_view utf8) : wide_(Widen(utf8)) {
  // With MAX_PATH at 260, a name of 248 units stays as given and one of 249 is rewritten.
  if (wide_.size() > kShortFormLimit) wide_ = LongForm(wide_);
}

std::size_t ToUtf8(std::wstring_view wide, std::span<char> area) {
  // Too long for the area: as many whole characters as fit, a surrogate pair kept whole.
  for (std::size_t units = wide.size(); units > 0 && !area.empty();) {
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(units), area.data(),
                              static_cast<int>(area.size()), nullptr, nullptr);
    // The call gives 0 when the text does not fit, and one unit less is tried. No terminator is
    // written; DescribeWin32Error keeps a byte free and adds its own.
    if (length > 0) return static_cast<std::size_t>(length);
    --units;
    // The unit just dropped was the second half of a pair, so its first half goes too.
    if (units > 0 && IS_HIGH_SURROGATE(wide[units - 1])) --units;
  }
  return 0;
}

std::string Utf8Of(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(std::max(length, 0)), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                        nullptr, nullptr);
  return utf8;
}

}  // namespace quorvane
