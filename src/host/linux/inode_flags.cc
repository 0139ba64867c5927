/*
 * Reads an open inode's attributes through statx, counting a failed call as not frozen.
 */
#include "host/linux/inode_flags.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace quorvane {

bool IsFrozen(int descriptor) {
  struct statx status {};
  if (::statx(descriptor, "", AT_EMPTY_PATH, 0, &status) != 0) return false;
  // A flag missing from the mask is one the file system does not report, so it counts as clear.
  return (status.stx_attributes & status.stx_attributes_mask &
          (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0;
}

}  // namespace quorvane
