// The Windows host's byte texts are UTF-8: names handed to it and found by it, and the words it
// gives for errors. Win32 takes and gives UTF-16, so every name crosses here, and comes back as
// the very units it came as: Windows names may hold a surrogate that is not one of a pair, which
// is written as the three bytes UTF-8 gives its value (as WTF-8 does) where the system's own
// conversion would put U+FFFD in its place, and so name another file.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "host/windows/win32.h"

namespace quorvane {

// A UTF-8 name as UTF-16, of any length. A name too long for the system's short form (about
// MAX_PATH) is made a full name in the long form ("\\?\C:\...", "\\?\UNC\server\..."), which
// every call the host makes accepts where the system takes long names at all.
class WideName {
 public:
  explicit WideName(std::string_view utf8);
  const wchar_t* Get() const { return wide_.c_str(); }

 private:
  std::wstring wide_;
};

// Writes `wide` as UTF-8 into `area`, cut to what it holds; returns the length written.
std::size_t ToUtf8(std::wstring_view wide, std::span<char> area);
// `wide` as UTF-8, whole.
std::string Utf8Of(std::wstring_view wide);

}  // namespace quorvane
