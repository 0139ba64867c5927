// How the POSIX host makes its system calls: errno to DOS numbers, interrupted calls retried,
// partial transfers carried on, and a rename that never replaces on any file system.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "host/host.h"

namespace quorvane {

// The one place where errno becomes a DOS error number.
HostError FromErrno(int error);
inline HostError LastError() { return FromErrno(errno); }

bool IsOneOf(int error, std::initializer_list<int> errors);

// Calls `call` again for as long as a signal interrupts it.
template <typename Call>
auto RetryOnInterrupt(Call call) {
  auto result = call();
  while (result < 0 && errno == EINTR) result = call();
  return result;
}

// Reads until `buffer` is full or the file ends.
HostError ReadFully(int descriptor, std::span<std::byte> buffer, std::size_t& transferred);
// Writes until all bytes are out; a full disk, a quota or a file-size limit stops it short with
// code 0 and that cause, as on DOS.
HostError WriteFully(int descriptor, std::span<const std::byte> bytes, std::size_t& transferred);

// Renames `from` to `to` without ever replacing an existing `to`, returning 0 or an errno.
// File systems without an atomic no-replace rename get a hard link and an unlink; those
// without hard links either (FAT) get the check `to_exists` and a plain rename, which only the
// folder lock keeps safe from a second upgrade.
template <typename Exists>
int RenameWithoutReplacing(const char* from, const char* to, Exists to_exists);

// Whether the inode open as `descriptor` is immutable or append-only: neither may be renamed,
// and no entry of such a folder may be added, renamed or removed. False where the file system
// keeps no such flags.
bool IsFrozen(int descriptor);

// Takes, or with kProbe only tries, the exclusive flock of the folder open as `folder`, and
// says in `state` what came of it; kNotKept comes with code 0 and the refusal's errno.
HostError TakeFolderLock(int folder, LockRequest request, LockState& state);

// Whether a write to the terminal may wait for it to take the bytes (a terminal stopped by
// its user takes none).
enum class TerminalWait : std::uint8_t { kAsLong, kNever };

// The controlling terminal, open for writing whatever standard output is, until destroyed.
class Terminal {
 public:
  // Not open where there is no terminal or only a dumb one, nor where none of the standard
  // streams is a terminal.
  explicit Terminal(TerminalWait wait = TerminalWait::kAsLong);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool IsOpen() const { return descriptor_ >= 0; }
  // Writes a control sequence; false when not all of it went out or the terminal is not open.
  bool Write(std::string_view sequence);

 private:
  int descriptor_ = -1;
};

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
