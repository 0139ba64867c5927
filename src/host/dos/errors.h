// DOS error numbers as the host interface reports them.
#pragma once

#include <cstdint>

#include "host/host_types.h"

namespace quorvane::dos {

inline constexpr std::uint16_t kInvalidHandle = 6;
inline constexpr std::uint16_t kInvalidDrive = 15;
inline constexpr std::uint16_t kHandleDiskFull = 39;
inline constexpr std::uint16_t kFileExists = 80;

// The host's answer for the error number that DOS returned. The numbers are DOS's own and pass
// through, but for the exclusive create's "file exists", which the interface calls access
// denied, and a call that failed on a critical error, which reports the error behind it (19
// write-protected disk, 21 drive not ready, ...).
HostError FromDos(std::uint16_t dos_error);

// Where what the call was asked decides the number, not DOS's answer alone; every HostError
// the host returns is made here or by FromDos:
//   MissingFolder    3 for a folder that is not there, whatever DOS answered the look for it
//   NoMoreFiles      18 for a search that found nothing (more), also where DOS said 2
//   AccessDenied     5 for a name that is taken or is a device, where DOS would open or create
//   TooManyOpenFiles 4 where the host's own table of open files is full
//   NotOpen          6 for a handle that is not open, before DOS is asked
//   InvalidDrive     15 for a drive that DOS cannot tell the free space of
//   NotAFailure      code 0 with the cause of a transfer cut short (a full disk)
inline HostError MissingFolder(std::uint16_t cause) { return {kDosPathNotFound, cause}; }
inline HostError NoMoreFiles(std::uint16_t cause) { return {kDosNoMoreFiles, cause}; }
inline HostError AccessDenied(std::uint16_t cause) { return {kDosAccessDenied, cause}; }
inline HostError TooManyOpenFiles() { return {kDosTooManyOpenFiles, 0}; }
inline HostError NotOpen() { return {kInvalidHandle, kInvalidHandle}; }
inline HostError InvalidDrive() { return {kInvalidDrive, kInvalidDrive}; }
inline HostError NotAFailure(std::uint16_t cause) { return {0, cause}; }

}  // namespace quorvane::dos
