#include "host/linux/lease_table.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <string_view>

#include "host/linux/proc_lines.h"

namespace quorvane {
namespace {

// One line of the table: "ID: [-> ]CLASS STATE TYPE PID MAJOR:MINOR:INODE START END", the
// device in hexadecimal. A lease is of class LEASE (DELEG for a delegation); BREAKER lines stand
// for the opens that wait on one, not for a holder.
HeldLease LeaseOnLine(std::string_view line, const struct stat& file) {
  std::size_t position = 0;
  NextWord(line, position);
  std::string_view kind = NextWord(line, position);
  if (kind == "->") kind = NextWord(line, position);
  if (kind != "LEASE" && kind != "DELEG") return HeldLease::kNone;
  if (NextWord(line, position) == "BREAKER") return HeldLease::kNone;
  const std::string_view type = NextWord(line, position);
  NextWord(line, position);
  const std::string_view place = NextWord(line, position);
  std::array<char, 64> text{};
  if (place.size() >= text.size()) return HeldLease::kNone;
  std::copy(place.begin(), place.end(), text.begin());
  unsigned device_major = 0;
  unsigned device_minor = 0;
  std::uintmax_t inode = 0;
  if (std::sscanf(text.data(), "%x:%x:%ju", &device_major, &device_minor, &inode) != 3 ||
      device_major != major(file.st_dev) || device_minor != minor(file.st_dev) ||
      inode != file.st_ino) {
    return HeldLease::kNone;
  }
  return type == "READ" ? HeldLease::kRead : HeldLease::kWrite;
}

}  // namespace

HeldLease FindLease(const char* path) {
  struct stat file {};
  if (::stat(path, &file) != 0 || !S_ISREG(file.st_mode)) return HeldLease::kNone;
  HeldLease found = HeldLease::kNone;
  const bool read = ForEachTableLine("/proc/locks", [&](std::string_view line) {
    const HeldLease lease = LeaseOnLine(line, file);
    if (lease != HeldLease::kNone) found = lease;
    return found != HeldLease::kWrite;
  });
  return read ? found : HeldLease::kUnknown;
}

}  // namespace quorvane
