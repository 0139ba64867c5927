// Win32 errors as the DOS error numbers of host_types.h.
#pragma once

#include "host/host_types.h"
#include "host/windows/win32.h"

namespace quorvane {

// The mapping of Win32 errors to DOS numbers that host_types.h lists. A failure that left no error
// number behind is a general failure, never a success. Every HostError the host returns is
// made here.
HostError FromWin32(DWORD error);

inline HostError LastError() { return FromWin32(::GetLastError()); }

// Where what the call was asked decides the number, not the Win32 error alone:
//   MissingFolder  3 for a folder that is not there or is a file, however Windows names that
//   NoMoreFiles    18 for a search that found nothing (ERROR_FILE_NOT_FOUND from the first find)
//   AccessDenied   5 for a folder that refuses new entries (a write-protected medium too)
//   NotOpen        31 for a handle that is not open (ERROR_INVALID_HANDLE, which would pass as 6)
//   NotAFailure    code 0 with the error behind a transfer cut short by a full disk
inline HostError MissingFolder(DWORD error) { return {kDosPathNotFound, static_cast<int>(error)}; }
inline HostError NoMoreFiles(DWORD error) { return {kDosNoMoreFiles, static_cast<int>(error)}; }
inline HostError AccessDenied(DWORD error) { return {kDosAccessDenied, static_cast<int>(error)}; }
inline HostError NotOpen() { return {kDosGeneralFailure, ERROR_INVALID_HANDLE}; }
inline HostError NotAFailure(DWORD error) { return {0, static_cast<int>(error)}; }

}  // namespace quorvane
