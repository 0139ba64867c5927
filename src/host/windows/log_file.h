// The log that runs add their records to, which several processes, on this machine and on
// others that share the file, may add to at the same time.
#pragma once

#include <cstddef>
#include <span>

#include "host/host_types.h"
#include "host/windows/scoped_handle.h"
#include "host/windows/win32.h"

namespace quorvane {

// Opens `name` for writing as `file`, creating it where it does not exist; 0 or the Win32
// error. Others may read, add to and remove the log meanwhile: what keeps records whole is the
// lock.
DWORD OpenLog(const char* name, ScopedHandle& file);

// Takes an exclusive lock of the whole log open as `file`, waiting for it at most
// kFolderLockWaitSeconds. Where the file system keeps no such locks, goes on without.
HostError LockWholeLog(HANDLE file);
void UnlockWholeLog(HANDLE file);

// Adds `bytes` at the end of the log, wherever others have brought it; a full disk is code 0
// with its cause.
HostError AppendAtEnd(HANDLE file, std::span<const std::byte> bytes);

}  // namespace quorvane
