/*
 * Issues software interrupts and reaches memory by segment and offset. The interrupt wrappers load
 * the processor from a Registers object and overwrite it with the answer. The far accessors go
 * through FS, so that DS and ES stay as compiled code needs them; FS is scratch, loaded anew
 * before each use.
 */
#include "host/dos/dos_calls.h"

#include <cstdint>

// Kept by the start-up, which finds the prefix's segment in DS.
extern "C" std::uint16_t program_prefix_segment;

namespace quorvane::dos {

// DS, ES and BP are saved around the call: DOS's function 59h, and some BIOSes, do not keep
// them, and the compiled code relies on all three.
bool CallDos(Registers& registers) {
  std::uint8_t carry = 0;
  std::uint16_t es = 0;
  // The ES that DOS returns travels through BP and then FS, since the pops restore both ES and BP.
  // Pops and moves leave the flags alone, so setc still sees DOS's carry. The memory outputs are
  // written only after the last pop, when the stack pointer is back where it was.
  asm volatile(
      "pushl %%ebp\n\t"
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "movw %%es, %%bp\n\t"
      "popw %%es\n\t"
      "popw %%ds\n\t"
      "movw %%bp, %%fs\n\t"
      "popl %%ebp\n\t"
      "setc %[carry]\n\t"
      "movw %%fs, %[es]"
      : "+a"(registers.ax), "+b"(registers.bx), "+c"(registers.cx), "+d"(registers.dx),
        "+S"(registers.si), "+D"(registers.di), [carry] "=m"(carry), [es] "=m"(es)
      :
      : "cc", "memory");
  registers.es = es;
  return carry != 0;
}

// Unlike CallDos, this reports neither the carry flag nor the returned ES: registers.es keeps its
// old value.
void CallVideoBios(Registers& registers) {
  asm volatile(
      "pushl %%ebp\n\t"
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "int $0x10\n\t"
      "popw %%es\n\t"
      "popw %%ds\n\t"
      "popl %%ebp"
      : "+a"(registers.ax), "+b"(registers.bx), "+c"(registers.cx), "+d"(registers.dx),
        "+S"(registers.si), "+D"(registers.di)
      :
      : "cc", "memory");
}

// Keeps only the low 16 bits, an offset that means something only together with the right segment.
std::uint16_t Near(const void* pointer) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

std::uint8_t ReadFarByte(std::uint16_t segment, std::uint16_t offset) {
  std::uint8_t value = 0;
  // The offset is held in BX because 16-bit addressing accepts only a few registers as a base.
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%w2), %0"
               : "=q"(value)
               : "r"(segment), "b"(offset)
               : "memory");
  return value;
}

std::uint16_t ReadFarWord(std::uint16_t segment, std::uint16_t offset) {
  std::uint16_t value = 0;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%w2), %0"
               : "=r"(value)
               : "r"(segment), "b"(offset)
               : "memory");
  return value;
}

void WriteFarWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  asm volatile("movw %w0, %%fs\n\tmovw %w2, %%fs:(%w1)"
               :
               : "r"(segment), "b"(offset), "r"(value)
               : "memory");
}

std::uint16_t CodeSegment() {
  std::uint16_t segment = 0;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

std::uint16_t ProgramPrefix() { return program_prefix_segment; }

}  // namespace quorvane::dos
