// What keeps two upgrades of one folder on one machine apart.
//
// The lock is a named mutex, named by the folder's identity (its volume's serial number and its
// file index), so that every path to the folder (a short name, a junction, a mapped drive)
// names the same lock. It is the machine's (Global) where this user may make such objects, else
// it is the session's own (a standard user's session, other than the console's, may not make
// global objects). Windows gives up a process's mutex when it ends, however it ends. Nothing
// of it reaches another machine that shares the folder.
#pragma once

#include "host/file_system.h"
#include "host/windows/win32.h"

namespace quorvane {

// Answers LockFolder (file_system.h) for the current folder. `lock` keeps the mutex from the first
// try on, so that a wait after a try waits for the same one, and holds it once taken, until the
// process ends. A probe opens no mutex of its own: the mutex exists only while an upgrade holds it
// or waits for it. A folder that cannot be opened gets no lock (kNotKept): the survey that comes
// next reports it.
HostError LockCurrentFolder(LockRequest request, LockState& state, HANDLE& lock);
// Lets go of a lock taken by LockCurrentFolder, if any, before the process ends.
void UnlockFolder(HANDLE& lock);

}  // namespace quorvane
