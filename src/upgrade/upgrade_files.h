// The two files of an upgrade: their names, the numbers they are open under, and what a read
// of one must deliver.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "host/host.h"
#include "services/error_numbers.h"
#include "services/text.h"

namespace quorvane {

// The data file holds the version 1.2 record before an upgrade and the version 1.4 record after
// it; the backup is the version 1.2 data file under its new name. Both are the base name
// QUORVANE with an extension, in the current folder. Each file has its own copy of these, which
// no link can take for another's (cmake/dos-i386.cmake says how one did).
constexpr Text kDataFile = "QUORVANE.CHP";
constexpr Text kBackup = "QUORVANE.OLD";

// The version 1.2 file is open under this number from the checks on, before and after its
// rename, so that everything the run learns of it and reads from it is that very file.
inline constexpr std::int16_t kOldFileNumber = 1;
inline constexpr std::int16_t kNewFileNumber = 2;
inline constexpr std::int32_t kOnlyRecord = 1;

// Whether a read of at most `asked` bytes from a file of `length` bytes delivered all of them
// that the file holds: `arrived` bytes, and no failure but the file's end. A read that delivers
// less than a file's length says it holds is a failed read, never the start of a shorter file.
inline bool ReadWhole(HostError error, std::size_t arrived, std::uint32_t length,
                      std::size_t asked) {
  if (error && error.code != kShortRead) return false;
  return arrived >= std::min<std::size_t>(length, asked);
}

}  // namespace quorvane
