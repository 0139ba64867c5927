// Moving bytes through a Win32 handle until all have moved.
#pragma once

#include <cstddef>
#include <span>

#include "host/host_types.h"
#include "host/windows/win32.h"

namespace quorvane {

// Reads until `buffer` is full, the file ends or an error comes.
HostError ReadFully(HANDLE file, std::span<std::byte> buffer, std::size_t& transferred);
// Writes until all bytes are out or an error comes; a full disk shows as a short write (code 0
// with the cause), as on DOS.
HostError WriteFully(HANDLE file, std::span<const std::byte> bytes, std::size_t& transferred);

}  // namespace quorvane
