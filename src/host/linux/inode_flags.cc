#include "host/linux/inode_flags.h"

#include <fcntl.h>
#include <sys/sysmacros.h>

#include <cerrno>

namespace quorvane {

int ReadFileFacts(int folder, const char* path, FileFacts& facts) {
  facts = {};
  struct statx status {};
  const int flags = *path == '\0' ? AT_EMPTY_PATH : 0;
  if (::statx(folder, path, flags, STATX_BASIC_STATS | STATX_MNT_ID, &status) != 0) return errno;
  struct stat& as_stat = facts.status;
  as_stat.st_dev = makedev(status.stx_dev_major, status.stx_dev_minor);
  as_stat.st_ino = status.stx_ino;
  as_stat.st_mode = status.stx_mode;
  as_stat.st_nlink = status.stx_nlink;
  as_stat.st_uid = status.stx_uid;
  as_stat.st_gid = status.stx_gid;
  as_stat.st_rdev = makedev(status.stx_rdev_major, status.stx_rdev_minor);
  as_stat.st_size = static_cast<off_t>(status.stx_size);
  const auto told = status.stx_attributes & status.stx_attributes_mask;
  facts.inode = {true, (told & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0,
                 (told & STATX_ATTR_MOUNT_ROOT) != 0,
                 (status.stx_mask & STATX_MNT_ID) != 0 ? status.stx_mnt_id : 0,
                 std::uint64_t{status.stx_dev_major} << 32 | status.stx_dev_minor};
  return 0;
}

bool IsMountedApart(const InodeFacts& file, const InodeFacts& folder) {
  if (!file.known || !folder.known) return false;
  const bool other_mount =
      file.mount_id != 0 && folder.mount_id != 0 && file.mount_id != folder.mount_id;
  return file.mount_root || other_mount || file.device != folder.device;
}

}  // namespace quorvane
