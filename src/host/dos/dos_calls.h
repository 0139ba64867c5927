// The machine's own services as this program reaches them in real mode: DOS through interrupt
// 21h, the video BIOS through interrupt 10h, and memory outside the program's segment.
//
// The program's data and stack share one segment (DS = ES = SS), so a near pointer to data is an
// offset in that segment: the 16 low bits of a C++ pointer are what DOS is given in DX, SI or
// DI. A pointer to a function is an offset in the code segment (CS).
#pragma once

#include <cstdint>

namespace quorvane::dos {

struct Registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t si = 0;
  std::uint16_t di = 0;
  std::uint16_t es = 0;  // out only: the segment that some calls answer in ES
};

// Calls DOS; true when DOS set the carry flag, which is how it reports a failure (AX then holds
// the error number).
bool CallDos(Registers& registers);
// Calls the video BIOS, which reports no failures.
void CallVideoBios(Registers& registers);

// A DOS function number in AH with AL beside it.
constexpr std::uint16_t Function(std::uint8_t ah, std::uint8_t al = 0) {
  return static_cast<std::uint16_t>((ah << 8) | al);
}
constexpr std::uint8_t High(std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); }
constexpr std::uint8_t Low(std::uint16_t word) { return static_cast<std::uint8_t>(word & 0xFF); }

// The offset of a near pointer in its segment.
std::uint16_t Near(const void* pointer);

std::uint8_t ReadFarByte(std::uint16_t segment, std::uint16_t offset);
std::uint16_t ReadFarWord(std::uint16_t segment, std::uint16_t offset);
void WriteFarWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);

// The segment of the program's code, and with it of its interrupt handlers.
std::uint16_t CodeSegment();
// The segment of the program segment prefix, which holds the command tail.
std::uint16_t ProgramPrefix();

}  // namespace quorvane::dos
