// CALLCNT.COM REPORT PROGRAM [WORDS...]: runs PROGRAM (a full name, with its extension) with
// the words after it as its command tail, and notes every call it makes of interrupt 21h, in
// their order, with their AX, BX and CX. REPORT then holds a line "calls N" and "status S" (the
// program's exit status; "not started, error E" where DOS could not start it), then one line
// "AX BX CX" in hexadecimal for each call, then a line "disk AX CX DX ANSWER" for each request
// that DOS made to the BIOS's disk services (interrupt 13h) during the run, with the BIOS's
// answer in AX: the sectors read and written on a diskette, drive by drive (DL).
//
// After the run DOS is told to write every disk buffer that it left changed (function 0Dh),
// whose writes count as the run's; this call and the start of the program (4B00h) are not the
// program's own and are not listed.
#include <cstdint>

#include "dos.h"

extern "C" {
void CountHook();
void DiskHook();
void RunChild();
extern std::uint32_t previous_int21, previous_int13;
extern std::uint16_t calls_made, child_error, disk_requests;
extern std::uint16_t call_ax[], call_bx[], call_cx[];
extern std::uint16_t disk_ax[], disk_cx[], disk_dx[], disk_answer[];
char child_path[128];
// Function 4B00h's parameter block: the environment (0: the caller's), the command tail and
// the two file control blocks, each as offset and segment.
std::uint16_t child_block[7];
}

namespace {

using namespace bench;

constexpr std::uint16_t kLogLength = 4096;
constexpr std::uint16_t kDiskLogLength = 512;
constexpr std::uint16_t kKeptParagraphs = 0x1000;  // the whole 64 KiB segment, stack included

char report_name[128];
// The tail handed on: its length, the words and a carriage return.
char child_tail[128];

std::uint16_t CodeSegment() {
  std::uint16_t segment = 0;
  asm volatile("movw %%cs, %0" : "=r"(segment));
  return segment;
}

// A byte of the program segment prefix, which starts the program's segment.
std::uint8_t PrefixByte(std::uint16_t offset) {
  std::uint8_t byte = 0;
  asm volatile("movb (%1), %0" : "=q"(byte) : "b"(offset) : "memory");
  return byte;
}

// Copies the next word of the command tail, from `position` on, into `word`.
std::uint16_t NextWord(std::uint16_t position, std::uint16_t end, char* word) {
  while (position < end && PrefixByte(position) == ' ') ++position;
  std::uint16_t length = 0;
  while (position < end && PrefixByte(position) != ' ' && length < 127) {
    word[length++] = static_cast<char>(PrefixByte(position++));
  }
  word[length] = '\0';
  return position;
}

void SetVector(std::uint8_t number, std::uint32_t vector) {
  asm volatile("pushw %%ds\n\tmovw %%bx, %%ds\n\tint $0x21\n\tpopw %%ds"
               :
               : "a"(Function(0x25, number)), "b"(static_cast<std::uint16_t>(vector >> 16)),
                 "d"(static_cast<std::uint16_t>(vector & 0xffff))
               : "cc", "memory");
}

std::uint32_t GetVector(std::uint8_t number) {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %0\n\tpopw %%es"
               : "=r"(segment), "=b"(offset)
               : "a"(Function(0x35, number))
               : "cc", "memory");
  return static_cast<std::uint32_t>(segment) << 16 | offset;
}

std::uint32_t Here(void (*hook)()) {
  return static_cast<std::uint32_t>(CodeSegment()) << 16 |
         Near(reinterpret_cast<const void*>(hook));
}

char line[32];
std::uint16_t line_length = 0;

void AddText(const char* text) {
  while (*text != '\0') line[line_length++] = *text++;
}
void AddHex(std::uint16_t value) {
  for (int shift = 12; shift >= 0; shift -= 4)
    line[line_length++] = "0123456789ABCDEF"[value >> shift & 0xf];
}
void AddDecimal(std::uint16_t value) {
  char digits[5];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value = static_cast<std::uint16_t>(value / 10);
  } while (value != 0);
  while (count > 0) line[line_length++] = digits[--count];
}
void EndLine(std::uint16_t handle) {
  AddText("\r\n");
  WriteTo(handle, line, line_length);
  line_length = 0;
}

}  // namespace

extern "C" std::uint8_t BenchMain() {
  const std::uint16_t end = static_cast<std::uint16_t>(0x81 + PrefixByte(0x80));
  std::uint16_t position = NextWord(0x81, end, report_name);
  position = NextWord(position, end, child_path);
  if (child_path[0] == '\0') {
    static const char kUsage[] = "usage: CALLCNT REPORT PROGRAM [WORDS...]\r\n";
    WriteTo(2, kUsage, sizeof kUsage - 1);
    return 2;
  }
  std::uint16_t tail_length = 0;
  while (position < end) child_tail[1 + tail_length++] = static_cast<char>(PrefixByte(position++));
  child_tail[0] = static_cast<char>(tail_length);
  child_tail[1 + tail_length] = '\r';

  const std::uint16_t segment = CodeSegment();
  child_block[0] = 0;
  child_block[1] = Near(child_tail);
  child_block[2] = segment;
  child_block[3] = 0x5c;
  child_block[4] = segment;
  child_block[5] = 0x6c;
  child_block[6] = segment;

  // A .COM program holds all free memory: the program to run needs some.
  Registers shrink;
  shrink.ax = Function(0x4a);
  shrink.bx = kKeptParagraphs;
  if (CallDos(shrink)) return 3;

  previous_int21 = GetVector(0x21);
  previous_int13 = GetVector(0x13);
  SetVector(0x13, Here(DiskHook));
  SetVector(0x21, Here(CountHook));
  RunChild();
  const std::uint16_t calls = calls_made;
  Registers flush;
  flush.ax = Function(0x0d);
  CallDos(flush);
  SetVector(0x21, previous_int21);
  SetVector(0x13, previous_int13);

  Registers status;
  status.ax = Function(0x4d);
  CallDos(status);
  Registers create;
  create.ax = Function(0x3c);
  create.dx = Near(report_name);
  if (CallDos(create)) return 4;
  const std::uint16_t report = create.ax;
  // The first call is this program's start of the child.
  const std::uint16_t first = calls > 0 && call_ax[0] == Function(0x4b) ? 1 : 0;
  AddText("calls ");
  AddDecimal(static_cast<std::uint16_t>(calls - first));
  EndLine(report);
  if (child_error != 0) {
    AddText("not started, error ");
    AddDecimal(child_error);
  } else {
    AddText("status ");
    AddDecimal(status.ax & 0xff);
  }
  EndLine(report);
  for (std::uint16_t i = first; i < calls && i < kLogLength; ++i) {
    AddHex(call_ax[i]);
    AddText(" ");
    AddHex(call_bx[i]);
    AddText(" ");
    AddHex(call_cx[i]);
    EndLine(report);
  }
  for (std::uint16_t i = 0; i < disk_requests && i < kDiskLogLength; ++i) {
    AddText("disk ");
    AddHex(disk_ax[i]);
    AddText(" ");
    AddHex(disk_cx[i]);
    AddText(" ");
    AddHex(disk_dx[i]);
    AddText(" ");
    AddHex(disk_answer[i]);
    EndLine(report);
  }
  Registers close;
  close.ax = Function(0x3e);
  close.bx = report;
  CallDos(close);
  return 0;
}
