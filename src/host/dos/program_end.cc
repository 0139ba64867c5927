// The program's end on DOS. A file of its own, so that a build of the tests can put a step in
// front of every end (ld's --wrap reaches only calls between files).
#include "host/dos/program_end.h"

#include <cstdlib>

namespace {

void (*put_back_at_the_end)() = nullptr;

}  // namespace

void quorvane::dos::PutBackAtTheEnd(void (*put_back)()) { put_back_at_the_end = put_back; }

extern "C" [[noreturn]] void exit(int status) noexcept {
  if (put_back_at_the_end != nullptr) put_back_at_the_end();
  asm volatile("int $0x21" : : "a"(0x4C00 | (status & 0xFF)));
  __builtin_unreachable();
}

// A call through a class's pure function cannot happen in this program; should it, the
// process ends instead of running on.
extern "C" void __cxa_pure_virtual() { exit(255); }
