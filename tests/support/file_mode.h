// The permission bits of a file, as POSIX tests compare them.
#pragma once

#include <sys/stat.h>

#include <string>

namespace quorvane::testing {

// The permission bits of `path`, set-ID and sticky bits included, following links; 0 for a
// path that cannot be reached.
inline mode_t ModeOf(const std::string& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

}  // namespace quorvane::testing
