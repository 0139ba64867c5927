/*
 * Picks the DOS number for a Win32 error and keeps the original as the cause.
 */
#include "host/windows/errors.h"

namespace quorvane {

HostError FromWin32(DWORD error) {
  const int cause = static_cast<int>(error);
  switch (error) {
    case ERROR_SUCCESS:
      return {kDosGeneralFailure, 0};
    // Without this case ERROR_FILE_EXISTS, 80, would pass through below as 80.
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return {kDosAccessDenied, cause};
    case ERROR_NO_MORE_FILES:
      return {kDosNoMoreFiles, cause};
    case ERROR_DIRECTORY:  // a file stands where a folder was named
      return {kDosPathNotFound, cause};
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return {kDosDiskFull, cause};
    default:
      // Low numbers pass unchanged, 32 as 32, while 1450 becomes kDosGeneralFailure.
      if (error < 100) return {static_cast<std::uint16_t>(error), cause};
      return {kDosGeneralFailure, cause};
  }
}

}  // namespace quorvane
