// Win32 errors as the DOS error numbers of host.h.
#pragma once

#include "host/host.h"
#include "host/windows/win32.h"

namespace quorvane {

// The one place where a Win32 error becomes a DOS error number. A failure that left no error
// number behind is a general failure, never a success.
HostError FromWin32(DWORD error);

inline HostError LastError() { return FromWin32(::GetLastError()); }

}  // namespace quorvane
