#include "host/linux/file_access.h"

#include <acl/libacl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/magic.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "host/linux/errors.h"
#include "host/linux/inode_flags.h"
#include "host/linux/proc_lines.h"

namespace quorvane {
namespace {

// File systems whose owner and group are the mount's, whoever creates a file: there a new file
// ends with the old one's owner without anybody setting it, and the outcome is checked instead.
// FUSE is told apart below.
bool HasMountWideOwners(long type) {
  constexpr long kNtfsMagic = 0x5346544e;
  constexpr long kNtfs3Magic = 0x7366746e;
  for (const long without_owners :
       {long{MSDOS_SUPER_MAGIC}, long{EXFAT_SUPER_MAGIC}, long{SMB_SUPER_MAGIC},
        long{CIFS_SUPER_MAGIC}, long{SMB2_SUPER_MAGIC}, kNtfsMagic, kNtfs3Magic}) {
    if (type == without_owners) return true;
  }
  return false;
}

// The user and group that a FUSE mount was made by, from its options (user_id=, group_id=) in
// this process's table of mounts: "ID PARENT ... - TYPE SOURCE OPTIONS". False where the table
// does not tell.
bool ReadFuseMountOwner(std::uint64_t mount_id, uid_t& user, gid_t& group) {
  bool found = false;
  ForEachTableLine("/proc/self/mountinfo", [&](std::string_view line) {
    std::size_t position = 0;
    std::uint64_t id = 0;
    const std::string_view id_word = NextWord(line, position);
    if (std::from_chars(id_word.data(), id_word.data() + id_word.size(), id).ec != std::errc{} ||
        id != mount_id) {
      return true;
    }
    const std::size_t separator = line.find(" - ");
    if (separator == std::string_view::npos) return false;
    position = separator + 3;
    NextWord(line, position);
    NextWord(line, position);
    const std::string_view options = NextWord(line, position);
    bool user_found = false;
    bool group_found = false;
    for (std::size_t start = 0; start <= options.size();) {
      std::size_t end = options.find(',', start);
      if (end == std::string_view::npos) end = options.size();
      const std::string_view option(options.data() + start, end - start);
      const auto value = [&](std::string_view name, auto& id_value, bool& seen) {
        if (!option.starts_with(name)) return;
        seen = std::from_chars(option.data() + name.size(), option.data() + option.size(), id_value)
                   .ec == std::errc{};
      };
      value("user_id=", user, user_found);
      value("group_id=", group, group_found);
      start = end + 1;
    }
    found = user_found && group_found;
    return false;
  });
  return found;
}

// Whether the owner and group that the file open as `descriptor` shows are its own, which a new
// file must be given, rather than the mount's, which every file shows. On FUSE the server
// decides: a file that shows the user and group who made the mount has what every new file
// gets there (fusefat, exfat-fuse); any other owner is the file's own (bindfs, sshfs).
bool HasOwnerOfItsOwn(HeldFile& file) {
  long type = 0;
  if (!FileSystemType(file, type)) return true;
  if (HasMountWideOwners(type)) return false;
  if (type != FUSE_SUPER_MAGIC) return true;
  uid_t user = 0;
  gid_t group = 0;
  const InodeFacts& facts = file.opened.inode;
  // Where the mount's own user cannot be told, the owner is taken for the mount's, as on FAT.
  if (!facts.known || facts.mount_id == 0 || !ReadFuseMountOwner(facts.mount_id, user, group)) {
    return false;
  }
  return file.opened.status.st_uid != user || file.opened.status.st_gid != group;
}

// Whether `id` is mapped in this process's user namespace, by the map at `path` ("INSIDE OUTSIDE
// COUNT" lines). An owner that is not shows as the overflow id, and no file made here can be
// given it. Where the map cannot be read, every id is taken as mapped, as in the first
// namespace.
bool IsMapped(const char* path, std::uint32_t id) {
  bool mapped = false;
  const bool read = ForEachTableLine(path, [&](std::string_view line) {
    std::size_t position = 0;
    std::uint64_t inside = 0;
    std::uint64_t outside = 0;
    std::uint64_t count = 0;
    for (std::uint64_t* number : {&inside, &outside, &count}) {
      const std::string_view word = NextWord(line, position);
      std::from_chars(word.data(), word.data() + word.size(), *number);
    }
    mapped = id >= inside && id - inside < count;
    return !mapped;
  });
  return mapped || !read;
}

// What this process may do to a file that is not its own, by its effective capabilities.
struct Powers {
  bool chown = false;         // give a file any owner and any group
  bool fowner = false;        // change bits, ACL and attributes of another user's file
  bool dac_override = false;  // read and write a file whose bits shut this user out
  bool fsetid = false;        // keep the set-group-ID bit of a group this user is not in
};

Powers EffectivePowers() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> sets{};
  if (::syscall(SYS_capget, &header, sets.data()) != 0) return {};
  const auto has = [&](unsigned capability) {
    return (sets[capability / 32].effective >> (capability % 32) & 1u) != 0;
  };
  return {has(CAP_CHOWN), has(CAP_FOWNER), has(CAP_DAC_OVERRIDE), has(CAP_FSETID)};
}

std::array<gid_t, 65536> supplementary_groups;

bool IsMemberOf(gid_t group, gid_t effective_group) {
  if (group == effective_group) return true;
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

// Whether the file open as `descriptor` has an attribute of the user's own namespace.
bool HasUserAttributes(int descriptor) {
  const ssize_t length = SmallAreaFirst(attribute_names, [&](char* area, std::size_t size) {
    return ::flistxattr(descriptor, area, size);
  });
  for (const char* name = attribute_names.data();
       length > 0 && name < attribute_names.data() + length; name += std::strlen(name) + 1) {
    if (IsUserAttribute(name)) return true;
  }
  return false;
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

// The access ACL of the file open as `descriptor`, whose status is `status`. Where the file
// keeps none of its own, its ACL is its bits', which the library would make from one more look
// at the file: it is made from `status` instead. nullptr with errno as acl_get_fd.
acl_t ReadAccessAcl(int descriptor, const struct stat& status) {
  const ssize_t size = ::fgetxattr(descriptor, "system.posix_acl_access", nullptr, 0);
  if (size < 0) return errno == ENODATA ? ::acl_from_mode(status.st_mode) : nullptr;
  return ::acl_get_fd(descriptor);
}

}  // namespace

int CheckOwnershipCanBeKept(HeldFile& file, const FileFacts& folder_facts, int folder_error,
                            AccessCheck& check) {
  check = {};
  // As the open found it: the checks come right after it.
  const struct stat& status = file.opened.status;
  if (!file.opened.inode.known) return EBADF;
  if (!HasOwnerOfItsOwn(file)) return 0;
  const uid_t user = ::geteuid();
  const gid_t effective_group = ::getegid();
  const Powers powers = EffectivePowers();
  // This process's own ids are mapped in its namespace; another may not be.
  if (status.st_uid != user && !IsMapped("/proc/self/uid_map", status.st_uid)) {
    check = {AccessObstacle::kUnmappedOwner, status.st_uid};
    return 0;
  }
  if (status.st_gid != effective_group && !IsMapped("/proc/self/gid_map", status.st_gid)) {
    check = {AccessObstacle::kUnmappedGroup, status.st_gid};
    return 0;
  }
  // In a folder with the sticky bit only the file's owner, the folder's owner, or a process with
  // CAP_FOWNER may rename a file.
  if (folder_error != 0) return folder_error;
  const struct stat& folder = folder_facts.status;
  if ((folder.st_mode & S_ISVTX) != 0 && status.st_uid != user && folder.st_uid != user &&
      !powers.fowner) {
    check = {AccessObstacle::kStickyFolder, status.st_uid};
    return 0;
  }
  // A new file is this user's: another owner takes CAP_CHOWN, and the bits, ACL and attributes
  // that are set after the change of owner take CAP_FOWNER, the user's attributes on a file
  // shut to this user CAP_DAC_OVERRIDE too.
  if (status.st_uid != user && !(powers.chown && powers.fowner &&
                                 (powers.dac_override || !HasUserAttributes(file.descriptor)))) {
    check = {AccessObstacle::kOwner, status.st_uid};
    return 0;
  }
  // Another group takes membership of it or CAP_CHOWN; without CAP_FSETID, every change of bits
  // clears the set-group-ID bit of a group this user is not in.
  const bool member = IsMemberOf(status.st_gid, effective_group);
  if ((!member && !powers.chown) ||
      ((status.st_mode & S_ISGID) != 0 && !member && !powers.fsetid)) {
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
  without_attributes_ = false;
  if (::fstat(descriptor, &status_) != 0) return errno;
  acl_ = ReadAccessAcl(descriptor, status_);
  if (acl_ == nullptr && !IsOneOf(errno, {ENOTSUP, EOPNOTSUPP, ENOSYS})) return errno;
  return 0;
}

int AccessModel::ApplyTo(int descriptor, const struct stat& now) {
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

int AccessModel::KeepAfterWrites(int descriptor) {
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
  const acl_t result = ReadAccessAcl(descriptor, now);
  const bool same = result != nullptr && ::acl_cmp(result, acl_) == 0;
  if (result != nullptr) ::acl_free(result);
  return same ? 0 : EPERM;
}

// As a careful copy keeps them: all of the user's, and the security and trusted ones where
// this process may set them. The system ones are the ACLs, which ApplyTo sets as a whole. Each
// one the new file lacks or holds otherwise is set and read back. A model that had none when
// they were first given has none to give again after the writes.
int AccessModel::KeepExtendedAttributes(int descriptor) {
  if (without_attributes_) return 0;
  const ssize_t length = SmallAreaFirst(attribute_names, [&](char* area, std::size_t size) {
    return ::flistxattr(model_, area, size);
  });
  if (length < 0 && !IsOneOf(errno, {ENOTSUP, EOPNOTSUPP, ENOSYS})) return errno;
  without_attributes_ = length <= 0;
  if (without_attributes_) return 0;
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
