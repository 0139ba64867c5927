// How the Linux host moves bytes: interrupted calls retried, partial transfers carried on.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <span>

#include "host/host_types.h"

namespace quorvane {

// Calls `call` again for as long as a signal interrupts it.
template <typename Call>
auto RetryOnInterrupt(Call call) {
  auto result = call();
  while (result < 0 && errno == EINTR) result = call();
  return result;
}

// Reads until `buffer` is full or the file ends: from `position` on, or, for a stream, from
// where it is (kStreamPosition).
constexpr off_t kStreamPosition = -1;
HostError ReadFully(int descriptor, off_t position, std::span<std::byte> buffer,
                    std::size_t& transferred);
// Writes until all bytes are out, at `position` or to a stream as ReadFully reads; a full disk,
// a quota or a file-size limit stops it short with code 0 and that cause, as on DOS.
HostError WriteFully(int descriptor, off_t position, std::span<const std::byte> bytes,
                     std::size_t& transferred);
// Whether a write that failed with `error` met a full disk, a quota or the largest file allowed:
// a write cut short, not a failure.
bool IsOutOfRoom(int error);

// Writes `bytes` to `descriptor`, each piece once `writable()` (which answers as
// HeldRequests::AwaitWritable) says the reader has room for it; stops at the first piece it
// says no to. Returns the errno of a write or wait that failed, EINTR where a request cut the
// bytes short, 0 when all are written.
template <typename Writable>
int WriteAsTaken(int descriptor, std::span<const std::byte> bytes, Writable writable);

// Writes what a pipe with room takes without waiting of `bytes` from `done` on, and moves
// `done` past it. Returns 0 (also for an interrupted write, which wrote nothing) or the errno.
int WriteWhatIsTaken(int descriptor, std::span<const std::byte> bytes, std::size_t& done);

template <typename Writable>
int WriteAsTaken(int descriptor, std::span<const std::byte> bytes, Writable writable) {
  std::size_t done = 0;
  int error = 0;
  while (error == 0 && done < bytes.size()) {
    const int wait = writable();
    // A request that came ends the process once released, as a rule; but one that is ignored,
    // or was blocked before the process started, does not, and the rest is lost all the same.
    if (wait < 0) return EINTR;
    error = wait != 0 ? wait : WriteWhatIsTaken(descriptor, bytes, done);
  }
  return error;
}

}  // namespace quorvane
