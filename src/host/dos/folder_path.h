// The folder the run works in, as a prefix put before every name: DOS keeps the current drive
// and directory for the shell after the program ends, so the program never changes them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "host/host_types.h"

namespace quorvane::dos {

// A full name for DOS: the folder's prefix, then the name, zero-terminated.
using DosPath = std::array<char, 144>;

class FolderPath {
 public:
  // Takes `folder` (a drive, a path or both) when it names an existing folder: else 3.
  HostError Enter(const char* folder);
  // `name` in the folder; cut to what a DOS path can hold.
  DosPath Join(const char* name) const;
  // The drive for DOS functions that take one: 0 the current drive, 1 A:, 2 B:, ...
  std::uint8_t DriveNumber() const;

 private:
  std::array<char, 80> prefix_{};
  std::size_t length_ = 0;
};

}  // namespace quorvane::dos
