// Whether a name still leads to a file this process holds open, on every file system.
#pragma once

#include "host/linux/inode_flags.h"

namespace quorvane {

// A file this process holds open, and what it learnt of it: what its open found (the device
// and inode stay the file's for as long as it is open; the rest is as it was then) and its file
// system's type, asked once.
struct HeldFile {
  int descriptor = -1;
  FileFacts opened;  // all zero where the open looked at nothing (the log)
  long file_system_type = 0;
  bool file_system_known = false;
};

// The type of the file system that holds `file` (statfs's f_type); false where it cannot be
// told.
bool FileSystemType(HeldFile& file, long& type);

// Whether the entry `name` (a symbolic link never is) is the file `file`: the same device and
// inode number; or, where the file system makes up its inode numbers and a new name may bring a
// new one (FUSE without use_ino, sshfs, SMB without server inode numbers), the same file system,
// owner, group, permission bits, size and bytes. Returns 0 or an errno.
int NamesOpenFile(HeldFile& file, const char* name, bool& same);

}  // namespace quorvane
