// The program's end on DOS: what the program took over is put back before DOS's terminate
// (function 4Ch) hands the status to the shell as ERRORLEVEL. A file of its own, so that a build
// of the tests can put a step in front of every end (ld's --wrap reaches only calls between
// files).
#include <cstdlib>

#include "host/dos/held_requests.h"

extern "C" [[noreturn]] void exit(int status) noexcept {
  quorvane::dos::RestoreVectors();
  asm volatile("int $0x21" : : "a"(0x4C00 | (status & 0xFF)));
  __builtin_unreachable();
}

// A call through a class's pure function cannot happen in this program; should it, the
// process ends instead of running on.
extern "C" void __cxa_pure_virtual() { exit(255); }
