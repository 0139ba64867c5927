// The words of the command line, from the command tail that DOS leaves in the program segment
// prefix: at most 127 bytes after a length byte at offset 80h.
#pragma once

#include <span>

namespace quorvane::dos {

// Splits the command tail at blanks and tabs into zero-terminated words in an area of its own.
// Must run before anything uses the default disk transfer area, which shares those bytes.
// Before a "--", the options as DOS users write them come as the run reads them: "/CHECK",
// "/HELP" and "/VERSION" as "--check", "--help" and "--version", and those and "-h" in any
// letter case. DOS takes "/" for "\" in a path, so a folder named CHECK is given as .\CHECK
// or C:\CHECK\.
std::span<const char* const> ReadCommandTail();

}  // namespace quorvane::dos
