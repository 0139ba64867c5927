// A Win32 handle with one owner, closed exactly once. Win32 calls say "none" as nullptr or as
// INVALID_HANDLE_VALUE; neither is open.
#pragma once

#include "host/scoped.h"
#include "host/windows/win32.h"

namespace quorvane {

struct HandleTraits {
  using Value = HANDLE;
  static HANDLE None() { return INVALID_HANDLE_VALUE; }
  static bool IsOpen(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE handle) {
    const DWORD saved = ::GetLastError();
    ::CloseHandle(handle);
    ::SetLastError(saved);
  }
};

using ScopedHandle = Scoped<HandleTraits>;

// Opens a file or folder to read its attributes and identity only: such an open never
// conflicts with another program's sharing, and a link is opened as what it leads to.
inline ScopedHandle OpenForAttributes(const wchar_t* name) {
  return ScopedHandle(::CreateFileW(name, FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

}  // namespace quorvane
