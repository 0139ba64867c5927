#include "host/linux/lease_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "host/linux/scoped_fd.h"
#include "host/linux/transfers.h"

namespace quorvane {
namespace {

constexpr char kLockTable[] = "/proc/locks";

// The next word of `line` from `position` on, which moves past it.
std::string_view NextWord(std::string_view line, std::size_t& position) {
  while (position < line.size() && line[position] == ' ') ++position;
  const std::size_t start = position;
  while (position < line.size() && line[position] != ' ') ++position;
  return line.substr(start, position - start);
}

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
  place.copy(text.data(), place.size());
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
  const ScopedFd table(RetryOnInterrupt([] { return ::open(kLockTable, O_RDONLY | O_CLOEXEC); }));
  if (!table.IsOpen()) return HeldLease::kUnknown;
  // Read a piece at a time; a line cut at the end of a piece is finished by the next one.
  std::array<char, 4096> area{};
  std::size_t held = 0;
  HeldLease found = HeldLease::kNone;
  for (;;) {
    const ssize_t count = RetryOnInterrupt(
        [&] { return ::read(table.Get(), area.data() + held, area.size() - held); });
    if (count < 0) return HeldLease::kUnknown;
    held += static_cast<std::size_t>(count);
    std::string_view rest(area.data(), held);
    for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;
         rest.remove_prefix(end + 1)) {
      const HeldLease lease = LeaseOnLine(rest.substr(0, end), file);
      if (lease == HeldLease::kWrite) return lease;
      if (lease == HeldLease::kRead) found = lease;
    }
    if (count == 0) return found;
    // A line longer than the area cannot be one of the table's; it is dropped.
    held = rest.size() < area.size() ? rest.size() : 0;
    std::memmove(area.data(), rest.data(), held);
  }
}

}  // namespace quorvane
