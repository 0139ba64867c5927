#include "host/posix_system_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace quorvane {

HostError FromErrno(int error) {
  switch (error) {
    case ENOENT:
      return {kDosFileNotFound, error};
    case ENOTDIR:
      return {kDosPathNotFound, error};
    case EMFILE:
    case ENFILE:
      return {kDosTooManyOpenFiles, error};
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
      return {kDosAccessDenied, error};
    case EXDEV:
      return {kDosNotSameDevice, error};
    case ENOSPC:
    case EDQUOT:
      return {kDosDiskFull, error};
    default:
      return {kDosGeneralFailure, error};
  }
}

bool IsOneOf(int error, std::initializer_list<int> errors) {
  return std::find(errors.begin(), errors.end(), error) != errors.end();
}

namespace {

// The one loop for partial transfers: `step` moves what it can of the rest and returns the
// count, 0 at the end, or -1 with errno.
template <typename Step>
HostError TransferFully(std::size_t size, std::size_t& transferred, Step step) {
  transferred = 0;
  while (transferred < size) {
    const ssize_t count = RetryOnInterrupt([&] { return step(transferred); });
    if (count < 0) return LastError();
    if (count == 0) break;
    transferred += static_cast<std::size_t>(count);
  }
  return {};
}

}  // namespace

HostError ReadFully(int descriptor, std::span<std::byte> buffer, std::size_t& transferred) {
  return TransferFully(buffer.size(), transferred, [&](std::size_t done) {
    return ::read(descriptor, buffer.data() + done, buffer.size() - done);
  });
}

HostError WriteFully(int descriptor, std::span<const std::byte> bytes, std::size_t& transferred) {
  int full = 0;
  const HostError error = TransferFully(bytes.size(), transferred, [&](std::size_t done) {
    const ssize_t count = ::write(descriptor, bytes.data() + done, bytes.size() - done);
    if (count < 0 && IsOneOf(errno, {ENOSPC, EDQUOT, EFBIG})) {
      full = errno;
      return ssize_t{0};
    }
    if (count == 0) full = ENOSPC;
    return count;
  });
  if (error) return error;
  return {0, transferred < bytes.size() ? full : 0};
}

// What only Linux offers: the no-replace rename, and the inode flags in statx.
#if defined(__linux__)
int RenameExclusively(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  return IsOneOf(errno, {EINVAL, ENOSYS, ENOTSUP, EOPNOTSUPP}) ? kNotSupported : errno;
}

bool IsFrozen(int descriptor) {
  struct statx status {};
  if (::statx(descriptor, "", AT_EMPTY_PATH, 0, &status) != 0) return false;
  return (status.stx_attributes & status.stx_attributes_mask &
          (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0;
}
#else
int RenameExclusively(const char*, const char*) { return kNotSupported; }

bool IsFrozen(int) { return false; }
#endif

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

namespace {

// How often a waiting upgrade looks again whether the folder's lock is free: flock itself
// cannot wait for a limited time.
constexpr long kLockRetryNanoseconds = 20'000'000;

// Refusals by which a file system says that it keeps no such locks (NFS without its lock
// service, some network and FUSE file systems).
bool IsLockRefusal(int error) {
  return IsOneOf(error, {ENOLCK, EOPNOTSUPP, ENOTSUP, EINVAL, ENOSYS});
}

timespec Now() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

bool IsBefore(const timespec& left, const timespec& right) {
  return left.tv_sec != right.tv_sec ? left.tv_sec < right.tv_sec : left.tv_nsec < right.tv_nsec;
}

}  // namespace

HostError TakeFolderLock(int folder, LockRequest request, LockState& state) {
  // A probe takes a shared lock for a moment only: it finds an upgrade that holds the folder
  // and keeps none out.
  const int operation = (request == LockRequest::kProbe ? LOCK_SH : LOCK_EX) | LOCK_NB;
  timespec deadline = Now();
  deadline.tv_sec += kFolderLockWaitSeconds;
  for (;;) {
    if (RetryOnInterrupt([&] { return ::flock(folder, operation); }) == 0) {
      if (request == LockRequest::kProbe) ::flock(folder, LOCK_UN);
      state = request == LockRequest::kProbe ? LockState::kFree : LockState::kHeld;
      return {};
    }
    const int error = errno;
    if (IsLockRefusal(error)) {
      state = LockState::kNotKept;
      return {0, error};
    }
    if (error != EWOULDBLOCK) {
      state = LockState::kNotKept;
      return FromErrno(error);
    }
    state = LockState::kBusy;
    if (request != LockRequest::kWait || !IsBefore(Now(), deadline)) return {};
    const timespec pause{0, kLockRetryNanoseconds};
    ::nanosleep(&pause, nullptr);
  }
}

Terminal::Terminal(TerminalWait wait) {
  const char* terminal_type = std::getenv("TERM");
  if (terminal_type == nullptr || std::strcmp(terminal_type, "dumb") == 0) return;
  // A run with none of its streams on a terminal (cron, systemd, Ansible) has no person in
  // front of the terminal it may still control; that screen is someone else's.
  if (!::isatty(STDIN_FILENO) && !::isatty(STDOUT_FILENO) && !::isatty(STDERR_FILENO)) return;
  descriptor_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC |
                                       (wait == TerminalWait::kNever ? O_NONBLOCK : 0));
}

Terminal::~Terminal() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool Terminal::Write(std::string_view sequence) {
  if (descriptor_ < 0) return false;
  std::size_t written = 0;
  const HostError error = WriteFully(descriptor_, std::as_bytes(std::span(sequence)), written);
  return !error && written == sequence.size();
}

}  // namespace quorvane
