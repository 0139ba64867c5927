// What the bench's DOS programs share: a call of interrupt 21h with the registers it takes, and
// the near address of a byte in the program's one segment.
#pragma once

#include <cstdint>

namespace bench {

struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
};

// True where DOS sets the carry flag: the call failed, with its error number in ax.
inline bool CallDos(Registers& r) {
  bool carry = false;
  asm volatile("int $0x21\n\tsetc %6"
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di),
                 "=qm"(carry)
               :
               : "cc", "memory");
  return carry;
}

inline std::uint16_t Near(const void* address) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(address));
}

constexpr std::uint16_t Function(std::uint8_t number, std::uint8_t low = 0) {
  return static_cast<std::uint16_t>(number << 8 | low);
}

// Writes `length` bytes at `bytes` to the handle.
inline void WriteTo(std::uint16_t handle, const void* bytes, std::uint16_t length) {
  Registers write;
  write.ax = Function(0x40);
  write.bx = handle;
  write.cx = length;
  write.dx = Near(bytes);
  CallDos(write);
}

}  // namespace bench
