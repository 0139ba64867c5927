// The log that runs add their records to, which several processes, on this machine and on
// others that share the file, may add to at the same time.
#pragma once

#include <cstddef>
#include <span>

#include "host/host_types.h"

namespace quorvane {

// Opens `name` for adding to its end, creating it where it does not exist; returns the
// descriptor, or -1 with errno.
int OpenLog(const char* name);

// Takes a POSIX lock of the whole log open as `descriptor`, which NFS carries to the other
// machines; waits for it at most kFolderLockWaitSeconds. Where the file system keeps no such
// locks, goes on without.
HostError LockWholeLog(int descriptor);
void UnlockWholeLog(int descriptor);

}  // namespace quorvane
