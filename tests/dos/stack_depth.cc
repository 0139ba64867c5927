// Put in front of the utility's start and end in a build of the tests (ld's --wrap): the start
// fills the free stack, from the end of the BSS to just below the current top, with a pattern;
// the end finds the lowest byte that is no longer the pattern, which is as deep as the stack
// went (the program's calls and every interrupt served on its stack alike), and writes
// "DEPTH KEPT" to C:\STACK.TXT: bytes below the top of the stack, and the room the linker keeps
// for it.
#include <cstddef>
#include <cstdint>

#include "dos_files.h"
#include "host/dos/dos_calls.h"

extern "C" {
extern char __bss_end[];
extern char __stack_top[];
extern char __stack_kept[];
[[noreturn]] void __real_StartProgram();
[[noreturn]] void __real_exit(int status);
}

namespace {

constexpr std::uint8_t kPattern = 0xA5;
// Left alone below the top: the frames of the start-up and of this function itself.
constexpr std::uint16_t kSpared = 64;

std::uint16_t StackPointer() {
  std::uint16_t sp = 0;
  asm volatile("movw %%sp, %0" : "=r"(sp));
  return sp;
}

char* WriteNumber(char* at, std::uint16_t value) {
  char digits[5];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value = static_cast<std::uint16_t>(value / 10);
  } while (value != 0);
  while (count > 0) *at++ = digits[--count];
  return at;
}

}  // namespace

extern "C" [[noreturn]] void __wrap_StartProgram() {
  using quorvane::dos::Near;
  std::uint32_t at = Near(__bss_end);
  std::uint32_t count = static_cast<std::uint16_t>(StackPointer() - kSpared) - at;
  asm volatile("rep stosb" : "+D"(at), "+c"(count) : "a"(kPattern) : "memory");
  __real_StartProgram();
}

extern "C" [[noreturn]] void __wrap_exit(int status) {
  using quorvane::dos::Near;
  const volatile std::uint8_t* lowest = reinterpret_cast<std::uint8_t*>(__bss_end);
  while (Near(const_cast<const std::uint8_t*>(lowest)) < StackPointer() && *lowest == kPattern) {
    ++lowest;
  }
  const auto depth =
      static_cast<std::uint16_t>(Near(__stack_top) - Near(const_cast<const std::uint8_t*>(lowest)));
  char line[16];
  char* end = WriteNumber(line, depth);
  *end++ = ' ';
  end = WriteNumber(end, Near(__stack_kept));
  *end++ = '\r';
  *end++ = '\n';
  quorvane::testing::dos::WriteWholeFile("C:\\STACK.TXT", line,
                                         static_cast<std::size_t>(end - line));
  __real_exit(status);
}
