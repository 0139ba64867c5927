// The inode flags that forbid what an upgrade does to a file or its folder.
#pragma once

namespace quorvane {

// Whether the inode open as `descriptor` is immutable or append-only: neither may be renamed,
// and no entry of such a folder may be added, renamed or removed. False where the file system
// keeps no such flags.
bool IsFrozen(int descriptor);

}  // namespace quorvane
