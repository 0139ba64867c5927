// What keeps two upgrades of one folder on one machine apart.
//
// The lock is a named mutex, named by the folder's identity (its volume's serial number and its
// file index), so that every path to the folder (a short name, a junction, a mapped drive)
// names the same lock. It is the machine's (Global) where this user may make such objects, else
// it is the session's own (a standard user's session, other than the console's, may not make
// global objects). Windows gives up a process's mutex when it ends, however it ends. Nothing
// of it reaches another machine that shares the folder.
#pragma once

#include "host/host.h"
#include "host/windows/win32.h"

namespace quorvane {

// Waits for the current folder's lock and takes it into `lock`, to be held until the process
// ends. A folder that cannot be opened gets no lock and no failure: the survey that comes next
// reports it.
HostError LockCurrentFolder(HANDLE& lock);
// Lets go of a lock taken by LockCurrentFolder, if any, before the process ends.
void UnlockFolder(HANDLE& lock);

}  // namespace quorvane
