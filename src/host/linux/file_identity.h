// Whether a name still leads to a file this process holds open, on every file system.
#pragma once

namespace quorvane {

// Whether the entry `name` (a symbolic link never is) is the file open as `descriptor`: the same
// device and inode number; or, where the file system makes up its inode numbers and a new name
// may bring a new one (FUSE without use_ino, sshfs, SMB without server inode numbers), the same
// file system, owner, group, permission bits, size and bytes. Returns 0 or an errno.
int NamesOpenFile(int descriptor, const char* name, bool& same);

}  // namespace quorvane
