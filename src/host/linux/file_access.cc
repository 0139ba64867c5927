#include "host/linux/file_access.h"

#include <acl/libacl.h>
#include <grp.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <span>

#include "host/linux/errno_error.h"

namespace quorvane {
namespace {

// File systems whose owner and group are the mount's, whoever creates a file: there a new file
// ends with the old one's owner without anybody setting it, and the outcome is checked instead.
bool HasPerFileOwners(int descriptor) {
  constexpr long kNtfsMagic = 0x5346544e;
  constexpr long kNtfs3Magic = 0x7366746e;
  struct statfs file_system {};
  if (::fstatfs(descriptor, &file_system) != 0) return true;
  const auto type = static_cast<long>(file_system.f_type);
  for (const long without_owners :
       {long{MSDOS_SUPER_MAGIC}, long{EXFAT_SUPER_MAGIC}, long{FUSE_SUPER_MAGIC},
        long{SMB_SUPER_MAGIC}, long{CIFS_SUPER_MAGIC}, long{SMB2_SUPER_MAGIC}, kNtfsMagic,
        kNtfs3Magic}) {
    if (type == without_owners) return false;
  }
  return true;
}

std::array<gid_t, 65536> supplementary_groups;

bool IsMemberOf(gid_t group) {
  if (group == ::getegid()) return true;
  const int count =
      ::getgroups(static_cast<int>(supplementary_groups.size()), supplementary_groups.data());
  return count > 0 && std::find(supplementary_groups.begin(), supplementary_groups.begin() + count,
                                group) != supplementary_groups.begin() + count;
}

// Refusals that mean "this file system keeps no such thing" for a file this process just made.
bool MeansNotKeptHere(int error) { return IsOneOf(error, {ENOSYS, EOPNOTSUPP, ENOTSUP, EPERM}); }

bool IsUserAttribute(const char* name) { return std::strncmp(name, "user.", 5) == 0; }

std::array<char, 64 * 1024> attribute_names;
std::array<char, 64 * 1024> attribute_value;

// The kernel takes a buffer of the size it is offered: a first try with a small one spares it
// the largest for the usual short list or value. Only ERANGE, too small, offers the whole area.
template <typename Call>
ssize_t SmallAreaFirst(std::span<char> area, Call call) {
  constexpr std::size_t kFirstTry = 4 * 1024;
  const ssize_t length = call(area.data(), std::min(area.size(), kFirstTry));
  if (length >= 0 || errno != ERANGE) return length;
  return call(area.data(), area.size());
}

std::array<char, 64 * 1024> attribute_held;

// Whether the file open as `descriptor` has the attribute `name` with exactly `value`.
bool HoldsAttribute(int descriptor, const char* name, std::span<const char> value) {
  const ssize_t size = SmallAreaFirst(attribute_held, [&](char* area, std::size_t room) {
    return ::fgetxattr(descriptor, name, area, room);
  });
  return size >= 0 && static_cast<std::size_t>(size) == value.size() &&
         std::equal(value.begin(), value.end(), attribute_held.begin());
}

}  // namespace

int CheckOwnershipCanBeKept(int descriptor, AccessCheck& check) {
  check = {};
  // Root gives a new file any owner and group, whatever the file.
  const uid_t user = ::geteuid();
  if (user == 0) return 0;
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return errno;
  if (!HasPerFileOwners(descriptor)) return 0;
  if (status.st_uid != user) {
    check = {AccessObstacle::kOwner, status.st_uid};
  } else if (!IsMemberOf(status.st_gid)) {
    check = {AccessObstacle::kGroup, status.st_gid};
  }
  return 0;
}

AccessModel::~AccessModel() {
  if (acl_ != nullptr) ::acl_free(acl_);
}

int AccessModel::Read(int descriptor) {
  if (acl_ != nullptr) ::acl_free(acl_);
  acl_ = nullptr;
  model_ = descriptor;
  if (::fstat(descriptor, &status_) != 0) return errno;
  acl_ = ::acl_get_fd(descriptor);
  if (acl_ == nullptr && !IsOneOf(errno, {ENOTSUP, EOPNOTSUPP, ENOSYS})) return errno;
  return 0;
}

int AccessModel::ApplyTo(int descriptor) const {
  struct stat now {};
  if (::fstat(descriptor, &now) != 0) return errno;
  // The owner's own bits whatever the umask took away, before anything needs them.
  if ((now.st_mode & 07777) != CreationMode() && ::fchmod(descriptor, CreationMode()) != 0 &&
      !MeansNotKeptHere(errno)) {
    return errno;
  }
  // The owner first, while only the owner's bits are set: a change of owner also clears the
  // set-user-ID and set-group-ID bits, which come last.
  if (now.st_uid != status_.st_uid || now.st_gid != status_.st_gid) {
    const uid_t owner = now.st_uid != status_.st_uid ? status_.st_uid : static_cast<uid_t>(-1);
    const gid_t group = now.st_gid != status_.st_gid ? status_.st_gid : static_cast<gid_t>(-1);
    if (::fchown(descriptor, owner, group) != 0 && !MeansNotKeptHere(errno)) return errno;
  }
  // Before the model's bits take the owner's write away again; after the change of owner,
  // which drops file capabilities.
  if (const int error = KeepExtendedAttributes(descriptor)) return error;
  // The whole access ACL at once, so that entries inherited from the folder's default ACL never
  // meet the final permission bits.
  bool acl_kept = acl_ == nullptr;
  if (acl_ != nullptr) {
    acl_kept = ::acl_set_fd(descriptor, acl_) == 0;
    if (!acl_kept && !MeansNotKeptHere(errno)) return errno;
  }
  return FinishAndCompare(descriptor, !acl_kept);
}

int AccessModel::KeepAfterWrites(int descriptor) const {
  if (const int error = KeepExtendedAttributes(descriptor)) return error;
  return FinishAndCompare(descriptor, true);
}

// What the file has now, not what the calls said: a refusal that meant "not kept here" passes
// only where the outcome is the model's all the same.
int AccessModel::FinishAndCompare(int descriptor, bool compare_acl) const {
  struct stat now {};
  if (::fstat(descriptor, &now) != 0) return errno;
  if ((now.st_mode & 07777) != (status_.st_mode & 07777)) {
    if (::fchmod(descriptor, status_.st_mode & 07777) != 0 && !MeansNotKeptHere(errno)) {
      return errno;
    }
    if (::fstat(descriptor, &now) != 0) return errno;
  }
  if (now.st_uid != status_.st_uid || now.st_gid != status_.st_gid ||
      (now.st_mode & 07777) != (status_.st_mode & 07777)) {
    return EPERM;
  }
  if (!compare_acl || acl_ == nullptr) return 0;
  const acl_t result = ::acl_get_fd(descriptor);
  const bool same = result != nullptr && ::acl_cmp(result, acl_) == 0;
  if (result != nullptr) ::acl_free(result);
  return same ? 0 : EPERM;
}

// As a careful copy keeps them: all of the user's, and the security and trusted ones where
// this process may set them. The system ones are the ACLs, which ApplyTo sets as a whole. Each
// one the new file lacks or holds otherwise is set and read back.
int AccessModel::KeepExtendedAttributes(int descriptor) const {
  const ssize_t length = SmallAreaFirst(attribute_names, [&](char* area, std::size_t size) {
    return ::flistxattr(model_, area, size);
  });
  if (length < 0) return IsOneOf(errno, {ENOTSUP, EOPNOTSUPP, ENOSYS}) ? 0 : errno;
  for (const char* name = attribute_names.data(); name < attribute_names.data() + length;
       name += std::strlen(name) + 1) {
    if (std::strncmp(name, "system.", 7) == 0) continue;
    const bool required = IsUserAttribute(name);
    const ssize_t size = SmallAreaFirst(attribute_value, [&](char* area, std::size_t room) {
      return ::fgetxattr(model_, name, area, room);
    });
    if (size < 0) {
      if (required) return errno;
      continue;
    }
    const std::span<const char> wanted(attribute_value.data(), static_cast<std::size_t>(size));
    if (HoldsAttribute(descriptor, name, wanted)) continue;
    if (::fsetxattr(descriptor, name, wanted.data(), wanted.size(), 0) != 0) {
      // Only a refusal leaves one out: a security or trusted attribute that this user may not
      // set, as a copy by this user would. Any other failure is one.
      if (required || !(MeansNotKeptHere(errno) || errno == EACCES)) return errno;
      continue;
    }
    if (!HoldsAttribute(descriptor, name, wanted)) return EPERM;
  }
  return 0;
}

}  // namespace quorvane
