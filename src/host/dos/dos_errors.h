// DOS error numbers as the host interface reports them.
#pragma once

#include <cstdint>

#include "host/host.h"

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

}  // namespace quorvane::dos
