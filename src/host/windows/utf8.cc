#include "host/windows/utf8.h"

#include <algorithm>
#include <array>

namespace quorvane {
namespace {

// Longer names than this take the long form: folders are refused beyond MAX_PATH - 12 in the
// short one, room for an 8.3 name in them.
constexpr std::size_t kShortFormLimit = MAX_PATH - 12;

constexpr char32_t kReplacement = 0xFFFD;

bool IsHigh(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The character that starts `wide` and how many units it takes: a pair of surrogates is one
// character, a surrogate alone is its own value.
char32_t NextCharacter(std::wstring_view wide, std::size_t& units) {
  if (wide.size() >= 2 && IsHigh(wide[0]) && IsLow(wide[1])) {
    units = 2;
    return 0x10000 + ((char32_t{wide[0]} - 0xD800) << 10) + (char32_t{wide[1]} - 0xDC00);
  }
  units = 1;
  return wide[0];
}

// The UTF-8 bytes of `character`, one to four of them; returns how many.
std::size_t Encode(char32_t character, std::array<char, 4>& bytes) {
  const auto byte = [](char32_t value) { return static_cast<char>(value); };
  if (character < 0x80) {
    bytes[0] = byte(character);
    return 1;
  }
  if (character < 0x800) {
    bytes[0] = byte(0xC0 | (character >> 6));
    bytes[1] = byte(0x80 | (character & 0x3F));
    return 2;
  }
  if (character < 0x10000) {
    bytes[0] = byte(0xE0 | (character >> 12));
    bytes[1] = byte(0x80 | ((character >> 6) & 0x3F));
    bytes[2] = byte(0x80 | (character & 0x3F));
    return 3;
  }
  bytes[0] = byte(0xF0 | (character >> 18));
  bytes[1] = byte(0x80 | ((character >> 12) & 0x3F));
  bytes[2] = byte(0x80 | ((character >> 6) & 0x3F));
  bytes[3] = byte(0x80 | (character & 0x3F));
  return 4;
}

// The character that starts `utf8` and how many bytes it takes; a byte that starts no
// character stands for U+FFFD, as the system's own conversion has it.
char32_t Decode(std::string_view utf8, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(utf8[0]);
  length = 1;
  if (lead < 0x80) return lead;
  const std::size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (needed == 0 || lead > 0xF4 || utf8.size() < needed) return kReplacement;
  char32_t character = lead & (0x7F >> needed);
  for (std::size_t i = 1; i < needed; ++i) {
    const auto next = static_cast<unsigned char>(utf8[i]);
    if ((next & 0xC0) != 0x80) return kReplacement;
    character = (character << 6) | (next & 0x3F);
  }
  constexpr std::array<char32_t, 5> kLeast = {0, 0, 0x80, 0x800, 0x10000};
  if (character < kLeast[needed] || character > 0x10FFFF) return kReplacement;
  length = needed;
  return character;
}

std::wstring Widen(std::string_view utf8) {
  std::wstring wide;
  for (std::size_t at = 0; at < utf8.size();) {
    std::size_t length = 0;
    const char32_t character = Decode(utf8.substr(at), length);
    at += length;
    if (character >= 0x10000) {
      wide += static_cast<wchar_t>(0xD800 + ((character - 0x10000) >> 10));
      wide += static_cast<wchar_t>(0xDC00 + ((character - 0x10000) & 0x3FF));
    } else {
      wide += static_cast<wchar_t>(character);
    }
  }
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
  std::size_t written = 0;
  for (std::size_t at = 0; at < wide.size();) {
    std::size_t units = 0;
    std::array<char, 4> bytes{};
    const std::size_t length = Encode(NextCharacter(wide.substr(at), units), bytes);
    // Too long for the area: as many whole characters as fit.
    if (written + length > area.size()) break;
    std::copy_n(bytes.begin(), length, area.begin() + static_cast<std::ptrdiff_t>(written));
    written += length;
    at += units;
  }
  return written;
}

std::string Utf8Of(std::wstring_view wide) {
  std::string utf8;
  for (std::size_t at = 0; at < wide.size();) {
    std::size_t units = 0;
    std::array<char, 4> bytes{};
    utf8.append(bytes.data(), Encode(NextCharacter(wide.substr(at), units), bytes));
    at += units;
  }
  return utf8;
}

}  // namespace quorvane
