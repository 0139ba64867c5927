#include "host/linux/held_output.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quorvane {

bool HeldOutput::Keep(std::span<const std::byte> bytes) {
  if (!keeping_ || bytes.size() > kept_.size() - length_) return false;
  std::copy(bytes.begin(), bytes.end(), kept_.begin() + static_cast<std::ptrdiff_t>(length_));
  length_ += bytes.size();
  return true;
}

// A pipe that has room takes up to PIPE_BUF bytes without waiting. A failed write ends the
// flush: nobody reads the rest.
int HeldOutput::WriteSome(int descriptor, std::size_t& done) {
  const std::size_t wanted = std::min<std::size_t>(length_ - done, PIPE_BUF);
  const ssize_t count = ::write(descriptor, kept_.data() + done, wanted);
  if (count < 0) return errno == EINTR ? 0 : errno;
  if (count == 0) return EIO;
  done += static_cast<std::size_t>(count);
  return 0;
}

}  // namespace quorvane
