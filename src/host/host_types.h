// What every part of the host interface speaks: the outcome of a call, the handle of an open
// file and a name handed back.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvane {

// The outcome of a host call. `code` is 0 on success, otherwise a DOS error number:
// 2 file not found, 3 path not found, 4 too many open files, 5 access denied (also an existing
// target of a rename or of an exclusive create), 17 not the same device, 18 no more files,
// 31 any other failure, 32 sharing violation (the file is in use by another process), 61 the
// disk is full (no room for a new entry or its bytes, a quota reached). `cause`
// is the host's own error number behind it (errno on Linux, GetLastError() on Windows), 0 when
// there is none; DescribeError() turns it into words. A transfer that stopped short for a
// reason (a full disk) reports code 0 with that cause.
//
// How each host maps its errors onto these numbers (each host's errors.h makes every HostError
// it returns, and lists there the calls whose meaning overrides the mapping: a missing folder
// is 3, a search that found nothing 18):
//   Linux    ENOENT 2; ENOTDIR 3; EMFILE, ENFILE 4; EACCES, EPERM, EROFS, EISDIR and EEXIST
//            (an existing target of a rename or of an exclusive create) 5; EXDEV 17; every
//            other errno 31, but ENOSPC and EDQUOT 61. ENOSPC, EDQUOT and EFBIG in a write
//            are a short write.
//   Windows  numbers below 100 are DOS's own and pass through (2, 3, 4, 5, 12, 17, 32, ...);
//            ERROR_ALREADY_EXISTS and ERROR_FILE_EXISTS 5; ERROR_DIRECTORY (a file where a
//            folder was named) 3; ERROR_NO_MORE_FILES 18; ERROR_HANDLE_DISK_FULL and
//            ERROR_DISK_FULL 61; every other number 31.
//            ERROR_DISK_FULL and ERROR_HANDLE_DISK_FULL in a write are a short write.
struct HostError {
  std::uint16_t code = 0;
  int cause = 0;

  explicit operator bool() const { return code != 0; }
};

inline constexpr std::uint16_t kDosFileNotFound = 2;
inline constexpr std::uint16_t kDosPathNotFound = 3;
inline constexpr std::uint16_t kDosTooManyOpenFiles = 4;
inline constexpr std::uint16_t kDosAccessDenied = 5;
inline constexpr std::uint16_t kDosNotSameDevice = 17;
inline constexpr std::uint16_t kDosNoMoreFiles = 18;
inline constexpr std::uint16_t kDosGeneralFailure = 31;
inline constexpr std::uint16_t kDosSharingViolation = 32;
inline constexpr std::uint16_t kDosDiskFull = 61;

// A handle to an open file, chosen by the host; any value may be one.
using HostHandle = std::uint16_t;

enum class StandardStream : std::uint8_t { kOutput, kError };

// The name of one directory entry, without drive or directory.
struct FoundName {
  std::array<char, 256> bytes{};
  std::uint16_t length = 0;

  // Takes `name`, cut to what the area holds, and ends it with a zero byte.
  void Assign(std::string_view name) {
    const std::size_t taken = std::min(name.size(), bytes.size() - 1);
    std::copy_n(name.data(), taken, bytes.begin());
    bytes[taken] = '\0';
    length = static_cast<std::uint16_t>(taken);
  }
  std::string_view View() const { return {bytes.data(), length}; }
};

// How long the host waits for a lock that another program holds (a folder's, a log's).
inline constexpr int kFolderLockWaitSeconds = 30;

}  // namespace quorvane
