// Text for standard output and standard error: the utility's own lines, which are ASCII, and
// the system's words for errors, which are UTF-8 in every language.
//
// A console is given the text as UTF-16, so that it shows every language whatever its code
// page. A file or a pipe gets it in the code page that readers of console tools' output expect:
// the console's output code page when this process has a console (what `type`, `more` and
// PowerShell decode it with), otherwise the ANSI code page of the system. ASCII is the same in
// all of them and goes out byte for byte.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>

#include "host/host_types.h"
#include "host/windows/win32.h"

namespace quorvane {

// Writes `utf8`; a line should come in one call, so that no character is cut in two.
// `transferred` counts the bytes of `utf8` whose text went out whole.
HostError WriteStandardText(HANDLE handle, std::span<const std::byte> utf8,
                            std::size_t& transferred);

// Hands `text` to `write` (which returns whether it wrote it all) one line at a time, until
// every line is out, a write falls short or `stop()` turns true.
template <typename Write, typename Stop>
void WriteByLines(std::span<const std::byte> text, Write write, Stop stop) {
  for (std::size_t start = 0; start < text.size() && !stop();) {
    const auto end =
        std::find(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), std::byte{'\n'});
    const std::size_t length =
        static_cast<std::size_t>(end - text.begin()) - start + (end == text.end() ? 0 : 1);
    if (!write(text.subspan(start, length))) break;
    start += length;
  }
}

}  // namespace quorvane
