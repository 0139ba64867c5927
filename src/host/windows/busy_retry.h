// Files that another program holds for a moment: a virus scanner, an indexer or a sync client
// opens a file that has just changed, often without sharing it, and lets go soon after.
#pragma once

#include "host/windows/win32.h"

namespace quorvane {

// Whether `error`, from a call on the entry `name`, may clear by itself: a sharing or lock
// violation, or a denied access to anything but a folder or a read-only file (a file that is
// being deleted is denied to every open until its last handle closes).
bool MayClearSoon(DWORD error, const wchar_t* name);

// Calls `attempt` (which returns 0 or a Win32 error) again while its error may clear, for
// about two seconds in all; returns the last outcome.
template <typename Attempt>
DWORD RetryWhileBusy(const wchar_t* name, Attempt attempt) {
  constexpr ULONGLONG kPatienceMs = 2000;
  const ULONGLONG start = ::GetTickCount64();
  DWORD pause_ms = 10;
  for (;;) {
    const DWORD error = attempt();
    if (error == 0 || !MayClearSoon(error, name) || ::GetTickCount64() - start >= kPatienceMs) {
      return error;
    }
    ::Sleep(pause_ms);
    pause_ms = pause_ms < 160 ? pause_ms * 2 : 250;
  }
}

}  // namespace quorvane
