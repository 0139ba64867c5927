/*
 * Decides for RetryWhileBusy which errors deserve another attempt.
 */
#include "host/windows/busy_retry.h"

namespace quorvane {

bool MayClearSoon(DWORD error, const wchar_t* name) {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return true;
  if (error != ERROR_ACCESS_DENIED) return false;
  const DWORD attributes = ::GetFileAttributesW(name);
  // An entry whose attributes cannot be read counts as passing, so the retry goes on.
  return attributes == INVALID_FILE_ATTRIBUTES ||
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
}

}  // namespace quorvane
