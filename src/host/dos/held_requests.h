// What the program takes over from DOS and the BIOS: the critical error handler for the whole
// run, so that a failing disk makes the call fail instead of asking "Abort, Retry, Fail?" and
// ending the process half way; and, while the files change, Ctrl-C and Ctrl-Break, which are
// held until the upgrade is whole or undone. Every vector taken is put back before the end.
#pragma once

#include <cstdint>

namespace quorvane::dos {

// Takes interrupt 24h where DOS lets a handler fail a call (DOS 3.10 and later; `dos_version`
// is 310 there).
void TakeCriticalErrors(int dos_version);
// The DOS error number of the critical error met since the last call (19 write-protected
// disk, 21 drive not ready, ...), 0 when none was met.
std::uint16_t TakeCriticalError();

void HoldBreaks();
// Puts the vectors of interrupts 1Bh and 23h back, then lets a held Ctrl-C or Ctrl-Break take
// effect as DOS would have given it.
void ReleaseBreaks();

// Puts back every vector that is still taken; called just before the process ends.
void RestoreVectors();

}  // namespace quorvane::dos
