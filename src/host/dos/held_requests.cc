#include "host/dos/held_requests.h"

#include "host/dos/dos_calls.h"

extern "C" {
void HeldBreakHandler();
void HeldControlCHandler();
void FailingCriticalErrorHandler();
extern volatile std::uint8_t held_break_noted;
extern volatile std::uint8_t held_control_c_noted;
extern volatile std::uint16_t critical_error_code;
}

namespace quorvane::dos {
namespace {

constexpr std::uint8_t kBreakInterrupt = 0x1B;
constexpr std::uint8_t kControlCInterrupt = 0x23;
constexpr std::uint8_t kCriticalErrorInterrupt = 0x24;
constexpr std::uint16_t kFirstCriticalError = 19;  // DOS's number for handler code 0
constexpr std::uint16_t kControlCKey = 0x2E03;     // scan code of C, then the character 03h

struct Vector {
  std::uint16_t offset = 0;
  std::uint16_t segment = 0;
  bool taken = false;
};

Vector break_vector;
Vector control_c_vector;
Vector critical_error_vector;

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

// A vector already taken stays as it is, so that what is put back is never the program's own.
void Take(Vector& saved, std::uint8_t interrupt, void (*handler)()) {
  if (saved.taken) return;
  Registers get;
  get.ax = Function(0x35, interrupt);
  CallDos(get);
  saved = {get.bx, get.es, true};
  SetVector(interrupt, CodeSegment(), Near(reinterpret_cast<const void*>(handler)));
}

void PutBack(Vector& saved, std::uint8_t interrupt) {
  if (!saved.taken) return;
  SetVector(interrupt, saved.segment, saved.offset);
  saved.taken = false;
}

}  // namespace

void TakeCriticalErrors(int dos_version) {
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
  Take(break_vector, kBreakInterrupt, HeldBreakHandler);
  Take(control_c_vector, kControlCInterrupt, HeldControlCHandler);
}

void ReleaseBreaks() {
  PutBack(control_c_vector, kControlCInterrupt);
  PutBack(break_vector, kBreakInterrupt);
  if (held_break_noted != 0 || held_control_c_noted != 0) {
    held_break_noted = 0;
    held_control_c_noted = 0;
    // The Ctrl-C goes back into the keyboard buffer (BIOS function 05h) and DOS is asked for
    // the input status, which looks for it: so DOS itself calls interrupt 23h in the way it
    // would have at once, and its handler, or the one the shell put there, decides.
    Registers key;
    key.ax = Function(0x05);
    key.cx = kControlCKey;
    asm volatile("int $0x16" : "+a"(key.ax) : "c"(key.cx) : "cc", "memory");
    Registers status;
    status.ax = Function(0x0B);
    CallDos(status);
  }
}

void RestoreVectors() {
  PutBack(control_c_vector, kControlCInterrupt);
  PutBack(break_vector, kBreakInterrupt);
  PutBack(critical_error_vector, kCriticalErrorInterrupt);
}

}  // namespace quorvane::dos
