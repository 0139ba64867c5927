// A file descriptor with one owner, closed exactly once.
#pragma once

#include <unistd.h>

#include <cerrno>

#include "host/scoped.h"

namespace quorvane {

struct FileDescriptorTraits {
  using Value = int;
  static constexpr int None() { return -1; }
  static bool IsOpen(int descriptor) { return descriptor >= 0; }
  // close() releases the descriptor even when it fails; it is never tried again.
  static void Close(int descriptor) {
    const int saved = errno;
    ::close(descriptor);
    errno = saved;
  }
};

using ScopedFd = Scoped<FileDescriptorTraits>;

}  // namespace quorvane
