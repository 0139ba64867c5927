// What the program takes over from DOS and the BIOS. The critical error handler, for the whole
// run, so that a failing disk makes the call fail instead of asking "Abort, Retry, Fail?" and
// ending the process half way. Ctrl-C (23h), for the whole run too: a Ctrl-C or Ctrl-Break
// that DOS would end the program for ends it with kInterruptedStatus, which no other outcome
// has, instead of the number each shell makes of a program ended by DOS. While the files change,
// Ctrl-C and Ctrl-Break (1Bh) are held until the upgrade is whole or undone.
//
// Every vector taken is put back before the end, and DOS puts back 22h to 24h itself when it
// ends the program on its own (the "Abort" answer to its critical error prompt, below DOS 3.10);
// for that end, while 1Bh is taken, the terminate address in the program's prefix leads
// through a routine that puts 1Bh back first.
#pragma once

#include <cstdint>

namespace quorvane::dos {

// ERRORLEVEL after Ctrl-C or Ctrl-Break ended the program.
inline constexpr int kInterruptedStatus = 5;

// Takes interrupt 23h, and 24h where DOS lets a handler fail a call (DOS 3.10 and later;
// `dos_version` is 310 there).
void TakeControlCAndCriticalErrors(int dos_version);
// The DOS error number of the critical error met since the last call (19 write-protected
// disk, 21 drive not ready, ...), 0 when none was met.
std::uint16_t TakeCriticalError();

void HoldBreaks();
// Puts the vector of interrupt 1Bh and the prefix's terminate address back; true when a
// Ctrl-C or Ctrl-Break came meanwhile.
bool ReleaseBreaks();
// Hands a held Ctrl-Break to DOS's own handler, as the BIOS would have, lets DOS look for it,
// and ends the program with kInterruptedStatus.
[[noreturn]] void EndInterrupted();

}  // namespace quorvane::dos
