/*
 * Repeats ReadFile or WriteFile from where the last call stopped, since one call may move less
 * than asked. transferred is kept current, so it is right on an early return too.
 */
#include "host/windows/transfers.h"

#include <algorithm>

#include "host/windows/errors.h"

namespace quorvane {
namespace {

constexpr std::size_t kMostPerCall = 0x10000;

// The cap also keeps the cast to DWORD in range: 150000 bytes are asked for as 65536, 65536 and
// 18928.
DWORD NextCount(std::size_t total, std::size_t done) {
  return static_cast<DWORD>(std::min(total - done, kMostPerCall));
}

}  // namespace

HostError ReadFully(HANDLE file, std::span<std::byte> buffer, std::size_t& transferred) {
  transferred = 0;
  while (transferred < buffer.size()) {
    DWORD count = 0;
    if (!::ReadFile(file, buffer.data() + transferred, NextCount(buffer.size(), transferred),
                    &count, nullptr)) {
      const DWORD error = ::GetLastError();
      // A pipe whose writer has closed ends like a file: success, with transferred below the
      // buffer's size.
      if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) break;
      return FromWin32(error);
    }
    if (count == 0) break;
    transferred += count;
  }
  return {};
}

HostError WriteFully(HANDLE file, std::span<const std::byte> bytes, std::size_t& transferred) {
  transferred = 0;
  while (transferred < bytes.size()) {
    DWORD count = 0;
    if (!::WriteFile(file, bytes.data() + transferred, NextCount(bytes.size(), transferred), &count,
                     nullptr)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
        return NotAFailure(error);
      }
      return FromWin32(error);
    }
    // Without this, a write that succeeds but moves nothing would loop forever.
    if (count == 0) return NotAFailure(ERROR_DISK_FULL);
    transferred += count;
  }
  return {};
}

}  // namespace quorvane
