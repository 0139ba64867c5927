// Under wine on Linux, the Linux permission bits of a file.
//
// Wine keeps a file's access in those bits and shows Windows programs a DACL that it makes up
// from them: the owner's rights and everyone's, none of the group's. A DACL copied from one file
// to another so gives the other the owner's rights for its group too, and the right to run it
// with them (600 becomes 770), and a file left with the DACL it was made with keeps the bits the
// umask gave it (604 becomes 644). Wine has no call that reads or sets the bits themselves; a
// program under wine is a Linux process, so these make the Linux system calls themselves, on a
// descriptor of the file's own handle.
#pragma once

#include <optional>

#include "host/windows/win32.h"

namespace quorvane {

// The permission bits (07777) of the file open under `file`; none where the program does not run
// under wine on Linux, or they cannot be read.
std::optional<unsigned> WineUnixMode(HANDLE file);
// Gives the file open under `file` the permission bits `mode`; false where that fails.
bool SetWineUnixMode(HANDLE file, unsigned mode);

}  // namespace quorvane
