#include "host/linux/transfers.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>

#include "host/linux/errors.h"

namespace quorvane {
namespace {

// The one loop for partial transfers: `step` moves what it can of the rest and returns the
// count, 0 at the end, or -1 with errno.
template <typename Step>
HostError TransferFully(std::size_t size, std::size_t& transferred, Step step) {
  transferred = 0;
  while (transferred < size) {
    const ssize_t count = RetryOnInterrupt([&] { return step(transferred); });
    if (count < 0) return LastError();
    if (count == 0) break;
    transferred += static_cast<std::size_t>(count);
  }
  return {};
}

}  // namespace

// A file's transfers say where they start, so that none takes a call to move its position.
HostError ReadFully(int descriptor, off_t position, std::span<std::byte> buffer,
                    std::size_t& transferred) {
  return TransferFully(buffer.size(), transferred, [&](std::size_t done) {
    std::byte* const rest = buffer.data() + done;
    const std::size_t size = buffer.size() - done;
    if (position == kStreamPosition) return ::read(descriptor, rest, size);
    return ::pread(descriptor, rest, size, position + static_cast<off_t>(done));
  });
}

bool IsOutOfRoom(int error) { return IsOneOf(error, {ENOSPC, EDQUOT, EFBIG}); }

HostError WriteFully(int descriptor, off_t position, std::span<const std::byte> bytes,
                     std::size_t& transferred) {
  int full = 0;
  const HostError error = TransferFully(bytes.size(), transferred, [&](std::size_t done) {
    const std::byte* const rest = bytes.data() + done;
    const std::size_t size = bytes.size() - done;
    const ssize_t count =
        position == kStreamPosition
            ? ::write(descriptor, rest, size)
            : ::pwrite(descriptor, rest, size, position + static_cast<off_t>(done));
    if (count < 0 && IsOutOfRoom(errno)) {
      full = errno;
      return ssize_t{0};
    }
    if (count == 0) full = ENOSPC;
    return count;
  });
  if (error) return error;
  return NotAFailure(transferred < bytes.size() ? full : 0);
}

// A pipe that has room takes up to PIPE_BUF bytes without waiting. A failed write ends the
// flush: nobody reads the rest.
int WriteWhatIsTaken(int descriptor, std::span<const std::byte> bytes, std::size_t& done) {
  const std::size_t wanted = std::min<std::size_t>(bytes.size() - done, PIPE_BUF);
  const ssize_t count = ::write(descriptor, bytes.data() + done, wanted);
  if (count < 0) return errno == EINTR ? 0 : errno;
  if (count == 0) return EIO;
  done += static_cast<std::size_t>(count);
  return 0;
}

}  // namespace quorvane
