#include "host/linux/exclusive_rename.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "host/linux/errors.h"

namespace quorvane {

int RenameExclusively(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  return IsOneOf(errno, {EINVAL, ENOSYS, ENOTSUP, EOPNOTSUPP}) ? kNotSupported : errno;
}

// A crash between the two steps leaves two names for one file, which loses nothing.
int LinkThenUnlink(const char* from, const char* to) {
  if (::link(from, to) != 0) {
    return IsOneOf(errno, {EPERM, ENOTSUP, EOPNOTSUPP, ENOSYS}) ? kNotSupported : errno;
  }
  if (::unlink(from) != 0) {
    const int error = errno;
    ::unlink(to);
    return error;
  }
  return 0;
}

int PlainRename(const char* from, const char* to) { return ::rename(from, to) == 0 ? 0 : errno; }

}  // namespace quorvane
