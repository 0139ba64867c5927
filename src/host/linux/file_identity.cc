#include "host/linux/file_identity.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "host/linux/errors.h"
#include "host/linux/scoped_fd.h"
#include "host/linux/transfers.h"

namespace quorvane {
namespace {

// There a rename that falls back to a link and an unlink, or any new name, can bring another
// inode number for the very same file, so the number alone cannot tell.
bool MakesUpInodeNumbers(HeldFile& file) {
  long type = 0;
  if (!FileSystemType(file, type)) return false;
  for (const long numbering_its_own : {long{FUSE_SUPER_MAGIC}, long{SMB_SUPER_MAGIC},
                                       long{CIFS_SUPER_MAGIC}, long{SMB2_SUPER_MAGIC}}) {
    if (type == numbering_its_own) return true;
  }
  return false;
}

bool SameAccessAndSize(const struct stat& left, const struct stat& right) {
  return left.st_dev == right.st_dev && left.st_uid == right.st_uid &&
         left.st_gid == right.st_gid && left.st_mode == right.st_mode &&
         left.st_size == right.st_size;
}

std::array<char, 4096> held_bytes;
std::array<char, 4096> named_bytes;

ssize_t ReadAt(int descriptor, std::array<char, 4096>& area, off_t position) {
  return RetryOnInterrupt([&] { return ::pread(descriptor, area.data(), area.size(), position); });
}

// Compares every byte of the two files, both of `size` bytes, without moving either position.
int SameBytes(int held, int named, off_t size, bool& same) {
  same = false;
  for (off_t position = 0; position < size;) {
    const ssize_t count = ReadAt(held, held_bytes, position);
    if (count < 0) return errno;
    if (count == 0) return 0;
    const ssize_t other = ReadAt(named, named_bytes, position);
    if (other < 0) return errno;
    if (other != count ||
        std::memcmp(held_bytes.data(), named_bytes.data(), static_cast<std::size_t>(count)) != 0) {
      return 0;
    }
    position += count;
  }
  same = true;
  return 0;
}

}  // namespace

bool FileSystemType(HeldFile& file, long& type) {
  if (!file.file_system_known) {
    struct statfs file_system {};
    if (::fstatfs(file.descriptor, &file_system) != 0) return false;
    file.file_system_type = static_cast<long>(file_system.f_type);
    file.file_system_known = true;
  }
  type = file.file_system_type;
  return true;
}

// One look at the name, which a file whose open was looked at needs alone: the file held open
// is looked at only where the numbers differ.
int NamesOpenFile(HeldFile& held_file, const char* name, bool& same) {
  same = false;
  struct stat named {};
  if (::fstatat(AT_FDCWD, name, &named, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? 0 : errno;
  }
  if (!S_ISREG(named.st_mode)) return 0;
  const FileFacts& at_open = held_file.opened;
  if (at_open.inode.known && named.st_dev == at_open.status.st_dev &&
      named.st_ino == at_open.status.st_ino) {
    same = true;
    return 0;
  }
  const int descriptor = held_file.descriptor;
  struct stat held {};
  if (::fstat(descriptor, &held) != 0) return errno;
  if (named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
    same = true;
    return 0;
  }
  if (!MakesUpInodeNumbers(held_file) || !SameAccessAndSize(held, named)) return 0;
  const ScopedFd file(RetryOnInterrupt(
      [&] { return ::open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }));
  // A link or another entry put there since the look above is not the file either.
  if (!file.IsOpen()) return IsOneOf(errno, {ENOENT, ELOOP, ENXIO}) ? 0 : errno;
  const int other = file.Get();
  struct stat opened {};
  int error = ::fstat(other, &opened) == 0 ? 0 : errno;
  if (error == 0 && S_ISREG(opened.st_mode) && SameAccessAndSize(held, opened)) {
    error = SameBytes(descriptor, other, held.st_size, same);
  }
  return error;
}

}  // namespace quorvane
