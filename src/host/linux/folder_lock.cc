#include "host/linux/folder_lock.h"

#include <sys/file.h>
#include <time.h>

#include <cerrno>

#include "host/linux/errors.h"
#include "host/linux/transfers.h"

namespace quorvane {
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
      return NotAFailure(error);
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

}  // namespace quorvane
