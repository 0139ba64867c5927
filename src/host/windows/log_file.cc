#include "host/windows/log_file.h"

#include <algorithm>

#include "host/windows/errors.h"
#include "host/windows/utf8.h"

namespace quorvane {
namespace {

// How often a record waiting for the log looks again whether another process let go of it.
constexpr int kLockRetryMilliseconds = 20;

}  // namespace

DWORD OpenLog(const char* name, ScopedHandle& file) {
  const WideName wide(name);
  file = ScopedHandle(::CreateFileW(wide.Get(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.IsOpen() ? DWORD{ERROR_SUCCESS} : ::GetLastError();
}

HostError LockWholeLog(HANDLE file) {
  for (int tries = kFolderLockWaitSeconds * 1000 / kLockRetryMilliseconds;; --tries) {
    OVERLAPPED whole{};
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                     MAXDWORD, &whole)) {
      return {};
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
      // A file system that keeps no locks: the record goes in without.
      return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ? HostError{}
                                                                             : FromWin32(error);
    }
    if (tries == 0) return FromWin32(error);
    ::Sleep(kLockRetryMilliseconds);
  }
}

void UnlockWholeLog(HANDLE file) {
  OVERLAPPED whole{};
  ::UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
}

// Offset FFFFFFFF:FFFFFFFF writes at the end of the file, wherever others have brought it.
HostError AppendAtEnd(HANDLE file, std::span<const std::byte> bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    OVERLAPPED at_end{};
    at_end.Offset = MAXDWORD;
    at_end.OffsetHigh = MAXDWORD;
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data() + done, piece, &written, &at_end)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
        return {0, static_cast<int>(error)};
      return FromWin32(error);
    }
    done += written;
  }
  return {};
}

}  // namespace quorvane
