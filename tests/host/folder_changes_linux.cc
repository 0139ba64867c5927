/*
 * Changes a test's folder by mounting a tmpfs over it, which hides the folder beneath until the
 * returned object is destroyed. Both kinds of change go through MountTmpfs and differ only in
 * flags, options and the reason given without root.
 */
#include <sys/mount.h>
#include <unistd.h>

#include "folder_changes.h"

namespace quorvane::testing {
namespace {

// A tmpfs mounted over the folder.
class MountedTmpfs final : public FolderChange {
 public:
  explicit MountedTmpfs(std::string folder) : folder_(std::move(folder)) {}
  // A lazy unmount succeeds even while an open file or a current directory keeps the mount busy; a
  // plain one would fail then and leave the folder covered.
  ~MountedTmpfs() override { ::umount2(folder_.c_str(), MNT_DETACH); }
  MountedTmpfs(const MountedTmpfs&) = delete;
  MountedTmpfs& operator=(const MountedTmpfs&) = delete;

 private:
  std::string folder_;
};

std::unique_ptr<FolderChange> MountTmpfs(const std::string& folder, unsigned long flags,
                                         const std::string& options, const char* needs_root,
                                         std::string& why_not) {
  if (::geteuid() != 0) {
    why_not = needs_root;
    return nullptr;
  }
  if (::mount("tmpfs", folder.c_str(), "tmpfs", flags, options.c_str()) != 0) {
    why_not = "this machine does not allow mounting a tmpfs";
    return nullptr;
  }
  return std::make_unique<MountedTmpfs>(folder);
}

}  // namespace

// Read-only: even root may change nothing in it.
std::unique_ptr<FolderChange> MakeFolderUnchangeable(const std::string& folder,
                                                     std::string& why_not) {
  return MountTmpfs(folder, MS_RDONLY, "size=64k,mode=0777",
                    "mounting a read-only tmpfs needs root", why_not);
}

std::unique_ptr<FolderChange> LimitSpaceIn(const std::string& folder, std::size_t bytes,
                                           std::string& why_not) {
  // For 8192 bytes the options read "size=8192,mode=0777"; tmpfs rounds the size up to whole
  // pages, so the room is only about what was asked.
  return MountTmpfs(folder, 0, "size=" + std::to_string(bytes) + ",mode=0777",
                    "mounting a small tmpfs needs root", why_not);
}

std::string_view DeviceName() { return "/dev/null"; }

}  // namespace quorvane::testing
