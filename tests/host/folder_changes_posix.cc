/*
 * Makes a folder unchangeable by covering it with an empty read-only tmpfs, which stays mounted
 * for as long as the returned object lives. Without root, or where the mount is refused, the
 * caller gets null and a reason.
 */
#include <sys/mount.h>
#include <unistd.h>

#include "folder_changes.h"

namespace quorvane::testing {
namespace {

// A read-only tmpfs mounted over the folder: even root may change nothing in it.
class ReadOnlyTmpfs final : public FolderChange {
 public:
  explicit ReadOnlyTmpfs(std::string folder) : folder_(std::move(folder)) {}
  // Detaching works even while an open file or a current directory keeps the mount busy.
  ~ReadOnlyTmpfs() override { ::umount2(folder_.c_str(), MNT_DETACH); }
  ReadOnlyTmpfs(const ReadOnlyTmpfs&) = delete;
  ReadOnlyTmpfs& operator=(const ReadOnlyTmpfs&) = delete;

 private:
  std::string folder_;
};

}  // namespace

std::unique_ptr<FolderChange> MakeFolderUnchangeable(const std::string& folder,
                                                     std::string& why_not) {
  if (::geteuid() != 0) {
    why_not = "mounting a read-only tmpfs needs root";
    return nullptr;
  }
  if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, "size=64k,mode=0777") != 0) {
    why_not = "this machine does not allow mounting a tmpfs";
    return nullptr;
  }
  return std::make_unique<ReadOnlyTmpfs>(folder);
}

}  // namespace quorvane::testing
