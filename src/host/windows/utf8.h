// The Windows host's byte texts are UTF-8: names handed to it and found by it, and the words it
// gives for errors. Win32 takes and gives UTF-16, so every name crosses here.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "host/windows/win32.h"

namespace quorvane {

// A UTF-8 name as UTF-16, in an area of its own. A name that does not fit becomes the empty
// name, which every Win32 call refuses.
class WideName {
 public:
  explicit WideName(std::string_view utf8);
  const wchar_t* Get() const { return wide_.data(); }

 private:
  std::array<wchar_t, 1024> wide_{};
};

// Writes `wide` as UTF-8 into `area`, cut to what it holds; returns the length written.
std::size_t ToUtf8(std::wstring_view wide, std::span<char> area);

// Compares as DOS did: ASCII letters without regard to case, every other unit as it is.
bool EqualIgnoringAsciiCase(std::string_view left, std::string_view right);

}  // namespace quorvane
