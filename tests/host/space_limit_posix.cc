/*
 * Mounts a size-capped tmpfs over a folder and unmounts it when the result is destroyed; without
 * root, or when the mount is refused, it returns null and fills why_not.
 */
#include <sys/mount.h>
#include <unistd.h>

#include "space_limit.h"

namespace quorvane::testing {
namespace {

// A tmpfs of the given size mounted over the folder.
class SmallTmpfs final : public SpaceLimit {
 public:
  explicit SmallTmpfs(std::string folder) : folder_(std::move(folder)) {}
  // The lazy unmount succeeds even while a file in the mount is open or a process stands in it.
  ~SmallTmpfs() override { ::umount2(folder_.c_str(), MNT_DETACH); }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

 private:
  std::string folder_;
};

}  // namespace

std::unique_ptr<SpaceLimit> LimitSpaceIn(const std::string& folder, std::size_t bytes,
                                         std::string& why_not) {
  if (::geteuid() != 0) {
    why_not = "mounting a small tmpfs needs root";
    return nullptr;
  }
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    why_not = "this machine does not allow mounting a tmpfs";
    return nullptr;
  }
  return std::make_unique<SmallTmpfs>(folder);
}

}  // namespace quorvane::testing
