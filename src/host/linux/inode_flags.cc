#include "host/linux/inode_flags.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace quorvane {

InodeFacts ReadInodeFacts(int descriptor) {
  struct statx status {};
  if (::statx(descriptor, "", AT_EMPTY_PATH, STATX_MNT_ID, &status) != 0) return {};
  const auto told = status.stx_attributes & status.stx_attributes_mask;
  return {true, (told & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0,
          (told & STATX_ATTR_MOUNT_ROOT) != 0,
          (status.stx_mask & STATX_MNT_ID) != 0 ? status.stx_mnt_id : 0,
          std::uint64_t{status.stx_dev_major} << 32 | status.stx_dev_minor};
}

bool IsMountedApart(const InodeFacts& file, const InodeFacts& folder) {
  if (!file.known || !folder.known) return false;
  const bool other_mount =
      file.mount_id != 0 && folder.mount_id != 0 && file.mount_id != folder.mount_id;
  return file.mount_root || other_mount || file.device != folder.device;
}

}  // namespace quorvane
