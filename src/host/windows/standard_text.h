// Text for standard output and standard error: the utility's own lines, which are ASCII, and
// the system's words for errors, which are UTF-8 in every language.
//
// A console is given the text as UTF-16, so that it shows every language whatever its code
// page. A file or a pipe gets it in the code page that readers of console tools' output expect:
// the console's output code page when this process has a console (what `type`, `more` and
// PowerShell decode it with), otherwise the ANSI code page of the system. ASCII is the same in
// all of them and goes out byte for byte.
#pragma once

#include <cstddef>
#include <span>

#include "host/host.h"
#include "host/windows/win32.h"

namespace quorvane {

// Writes `utf8`; a line should come in one call, so that no character is cut in two.
// `transferred` counts the bytes of `utf8` whose text went out whole.
HostError WriteStandardText(HANDLE handle, std::span<const std::byte> utf8,
                            std::size_t& transferred);

}  // namespace quorvane
