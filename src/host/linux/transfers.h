// How the Linux host moves bytes: interrupted calls retried, partial transfers carried on.
#pragma once

#include <cerrno>
#include <cstddef>
#include <span>

#include "host/host.h"

namespace quorvane {

// Calls `call` again for as long as a signal interrupts it.
template <typename Call>
auto RetryOnInterrupt(Call call) {
  auto result = call();
  while (result < 0 && errno == EINTR) result = call();
  return result;
}

// Reads until `buffer` is full or the file ends.
HostError ReadFully(int descriptor, std::span<std::byte> buffer, std::size_t& transferred);
// Writes until all bytes are out; a full disk, a quota or a file-size limit stops it short with
// code 0 and that cause, as on DOS.
HostError WriteFully(int descriptor, std::span<const std::byte> bytes, std::size_t& transferred);

}  // namespace quorvane
