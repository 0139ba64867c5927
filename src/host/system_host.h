// The host of the machine the program runs on. The Linux host makes itself ready on first use:
// standard input, output and error are open (on /dev/null where they were not), and a write to
// a closed pipe or beyond the file-size limit fails instead of ending the process. The Windows
// and DOS hosts need no such start: a write to a closed pipe fails there (DOS has none), and
// the handles they give their own files are never the standard streams' numbers.
#pragma once

#include <span>

#include "host/host.h"

namespace quorvane {

Host& SystemHost();

// The words the program was started with after its own name, each zero-terminated, as the
// host's byte texts (UTF-8 on Windows, taken from the system's UTF-16 command line, whatever
// the code page), alive until the process ends. `argc` and `argv` are main's.
std::span<const char* const> CommandWords(int argc, char* argv[]);

}  // namespace quorvane
