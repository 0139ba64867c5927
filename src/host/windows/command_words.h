// The command line as Windows keeps it: one UTF-16 text, split into words as the C runtime
// splits it, and converted to UTF-8 here, once, so that a folder reaches the run as it was
// typed whatever the code page (the narrow argv of the C runtime is in the ANSI code page,
// which best-fits or loses every character outside it on a Windows that ignores the
// manifest's UTF-8 code page).
#pragma once

#include <span>

namespace quorvane {

// The words after the program's name; each lives until the process ends. Before a "--", the
// Windows spellings of the options, "/check", "/help" and "/version" in any letter case, come
// as "--check", "--help" and "--version".
std::span<const char* const> WindowsCommandWords();

}  // namespace quorvane
