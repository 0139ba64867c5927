#include "host/dos/held_requests.h"

#include <cstdlib>

#include "host/dos/dos_calls.h"
#include "host/dos/program_end.h"

extern "C" {
void HeldBreakHandler();
void ControlCHandler();
void FailingCriticalErrorHandler();
void EndedByDos();
extern volatile std::uint8_t held_break_noted;
extern volatile std::uint8_t held_control_c_noted;
extern volatile std::uint8_t holding_breaks;
extern volatile std::uint16_t critical_error_code;
[[noreturn]] void EndInterruptedByDos();
}

namespace quorvane::dos {
namespace {

constexpr std::uint8_t kBreakInterrupt = 0x1B;
constexpr std::uint8_t kControlCInterrupt = 0x23;
constexpr std::uint8_t kCriticalErrorInterrupt = 0x24;
constexpr std::uint16_t kFirstCriticalError = 19;  // DOS's number for handler code 0
constexpr std::uint16_t kTerminateAddressOffset = 0x0A;  // in the program segment prefix

struct Vector {
  std::uint16_t offset = 0;
  std::uint16_t segment = 0;
  bool taken = false;
};

Vector break_vector;
Vector control_c_vector;
Vector critical_error_vector;
Vector terminate_address;

// DS must be the handler's segment for function 25h, so the call is made here and not through
// CallDos.
void SetVector(std::uint8_t interrupt, std::uint16_t segment, std::uint16_t offset) {
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w1, %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      :
      : "a"(Function(0x25, interrupt)), "r"(segment), "d"(offset)
      : "cc", "memory");
}

// Where EndedByDos, which runs with any DS, finds a far address: in the code segment.
void StoreInCode(std::uint32_t* code_word, const Vector& vector) {
  const std::uint32_t address = (static_cast<std::uint32_t>(vector.segment) << 16) | vector.offset;
  asm volatile("movl %0, %%cs:(%w1)" : : "r"(address), "b"(Near(code_word)) : "memory");
}

std::uint16_t Offset(void (*handler)()) { return Near(reinterpret_cast<const void*>(handler)); }

void PutBack(Vector& saved, std::uint8_t interrupt) {
  if (!saved.taken) return;
  SetVector(interrupt, saved.segment, saved.offset);
  saved.taken = false;
}

void PutTerminateAddressBack() {
  if (!terminate_address.taken) return;
  WriteFarWord(ProgramPrefix(), kTerminateAddressOffset, terminate_address.offset);
  WriteFarWord(ProgramPrefix(), kTerminateAddressOffset + 2, terminate_address.segment);
  terminate_address.taken = false;
}

// Puts back every vector that is still taken, at the end of the program.
void RestoreVectors() {
  PutBack(control_c_vector, kControlCInterrupt);
  PutBack(break_vector, kBreakInterrupt);
  PutTerminateAddressBack();
  PutBack(critical_error_vector, kCriticalErrorInterrupt);
}

// A vector already taken stays as it is, so that what is put back is never the program's own.
void Take(Vector& saved, std::uint8_t interrupt, void (*handler)()) {
  if (saved.taken) return;
  PutBackAtTheEnd(RestoreVectors);
  Registers get;
  get.ax = Function(0x35, interrupt);
  CallDos(get);
  saved = {get.bx, get.es, true};
  SetVector(interrupt, CodeSegment(), Offset(handler));
}

}  // namespace
}  // namespace quorvane::dos

extern "C" std::uint32_t ended_by_dos_break_vector;
extern "C" std::uint32_t ended_by_dos_terminate_address;

namespace quorvane::dos {

void TakeControlCAndCriticalErrors(int dos_version) {
  Take(control_c_vector, kControlCInterrupt, ControlCHandler);
  // Before DOS 3.10 there is no "fail" answer: a handler could only ignore the error, which
  // would report a failed write as done, or abort, which is what DOS does anyway.
  if (dos_version < 310) return;
  Take(critical_error_vector, kCriticalErrorInterrupt, FailingCriticalErrorHandler);
}

std::uint16_t TakeCriticalError() {
  const std::uint16_t noted = critical_error_code;
  critical_error_code = 0;
  if (High(noted) == 0) return 0;
  return static_cast<std::uint16_t>(Low(noted) + kFirstCriticalError);
}

void HoldBreaks() {
  held_break_noted = 0;
  held_control_c_noted = 0;
  holding_breaks = 1;
  if (break_vector.taken) return;
  // The way back from DOS's own end of the program leads through EndedByDos from the moment
  // 1Bh is the program's until it is put back.
  terminate_address = {ReadFarWord(ProgramPrefix(), kTerminateAddressOffset),
                       ReadFarWord(ProgramPrefix(), kTerminateAddressOffset + 2), true};
  StoreInCode(&ended_by_dos_terminate_address, terminate_address);
  Take(break_vector, kBreakInterrupt, HeldBreakHandler);
  StoreInCode(&ended_by_dos_break_vector, break_vector);
  WriteFarWord(ProgramPrefix(), kTerminateAddressOffset, Offset(EndedByDos));
  WriteFarWord(ProgramPrefix(), kTerminateAddressOffset + 2, CodeSegment());
}

bool ReleaseBreaks() {
  PutBack(break_vector, kBreakInterrupt);
  PutTerminateAddressBack();
  holding_breaks = 0;
  return held_break_noted != 0 || held_control_c_noted != 0;
}

void EndInterrupted() {
  if (held_break_noted != 0) {
    // What the BIOS does on Ctrl-Break, late: DOS's own handler is called, with the 0000h word
    // that the BIOS left in the keyboard buffer for it still there.
    held_break_noted = 0;
    asm volatile("pushfw\n\tlcallw *%0" : : "m"(break_vector) : "cc", "memory");
  }
  held_control_c_noted = 0;
  // DOS looks for Ctrl-C at this call and, finding the break, calls ControlCHandler, which ends
  // the program; a Ctrl-C that DOS took already ends it here.
  Registers status;
  status.ax = Function(0x0B);
  CallDos(status);
  std::exit(kInterruptedStatus);
}

}  // namespace quorvane::dos

extern "C" void EndInterruptedByDos() { std::exit(quorvane::dos::kInterruptedStatus); }
