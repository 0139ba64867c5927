// What statx tells of an open file or folder: its status, and what forbids what an upgrade does
// to it (inode flags, a mount of its own).
#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace quorvane {

struct InodeFacts {
  bool known = false;  // false where statx could not tell, and so all below
  // Immutable or append-only: neither may be renamed, and no entry of such a folder may be
  // added, renamed or removed. False where the file system keeps no such flags.
  bool frozen = false;
  bool mount_root = false;     // the root of a mount: a file mounted over a folder's entry
  std::uint64_t mount_id = 0;  // 0 where the kernel does not tell it
  std::uint64_t device = 0;    // the file system's device, major and minor
};

// Everything one look tells: the status as stat gives it, and the facts above.
struct FileFacts {
  struct stat status {};
  InodeFacts inode;
};

// The facts of `path` from the folder open as `folder` (AT_FDCWD for the current one), links
// followed; of the file or folder open as `folder` itself where `path` is empty. 0 or an errno.
int ReadFileFacts(int folder, const char* path, FileFacts& facts);

// Whether a file is mounted apart from the folder that lists it (a bind-mounted file, such as
// `docker run -v FILE:...` makes): it is then another mount's root, or on another mount or file
// system than the folder, and the kernel refuses to rename it. False where either is not known.
bool IsMountedApart(const InodeFacts& file, const InodeFacts& folder);

}  // namespace quorvane
