#include "host/linux/log_file.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "host/linux/errors.h"
#include "host/linux/transfers.h"

namespace quorvane {
namespace {

// How often a record waiting for the log looks again whether another process let go of it.
constexpr long kLockRetryNanoseconds = 20'000'000;

// Refusals by which a file system says that it keeps no record locks (NFS without its lock
// service, some FUSE file systems).
bool IsLockRefusal(int error) {
  return IsOneOf(error, {ENOLCK, EOPNOTSUPP, ENOTSUP, EINVAL, ENOSYS});
}

int SetWholeLock(int descriptor, short type) {
  struct flock whole {};
  whole.l_type = type;
  whole.l_whence = SEEK_SET;
  return RetryOnInterrupt([&] { return ::fcntl(descriptor, F_SETLK, &whole); });
}

}  // namespace

int OpenLog(const char* name) {
  return RetryOnInterrupt(
      [&] { return ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666); });
}

HostError LockWholeLog(int descriptor) {
  for (long tries = kFolderLockWaitSeconds * 1'000'000'000L / kLockRetryNanoseconds;; --tries) {
    if (SetWholeLock(descriptor, F_WRLCK) == 0 || IsLockRefusal(errno)) return {};
    if ((errno != EAGAIN && errno != EACCES) || tries == 0) return LastError();
    const timespec pause{0, kLockRetryNanoseconds};
    ::nanosleep(&pause, nullptr);
  }
}

void UnlockWholeLog(int descriptor) { SetWholeLock(descriptor, F_UNLCK); }

}  // namespace quorvane
