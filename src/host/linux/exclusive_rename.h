// A rename that never replaces an existing file, on any file system Linux mounts.
#pragma once

#include <cerrno>

namespace quorvane {

// Renames `from` to `to` without ever replacing an existing `to`, returning 0 or an errno.
// File systems without an atomic no-replace rename get a hard link and an unlink; those
// without hard links either (FAT) get the check `to_exists` and a plain rename, which only the
// folder lock keeps safe from a second upgrade.
template <typename Exists>
int RenameWithoutReplacing(const char* from, const char* to, Exists to_exists);

// The steps of RenameWithoutReplacing; each returns 0, an errno, or kNotSupported when the
// file system cannot take that way at all.
inline constexpr int kNotSupported = -1;
int RenameExclusively(const char* from, const char* to);
int LinkThenUnlink(const char* from, const char* to);
int PlainRename(const char* from, const char* to);

template <typename Exists>
int RenameWithoutReplacing(const char* from, const char* to, Exists to_exists) {
  if (const int error = RenameExclusively(from, to); error != kNotSupported) return error;
  if (const int error = LinkThenUnlink(from, to); error != kNotSupported) return error;
  if (to_exists()) return EEXIST;
  return PlainRename(from, to);
}

}  // namespace quorvane
