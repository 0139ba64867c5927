// The tables that the kernel keeps as text under /proc, read a line at a time without the heap.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string_view>

#include "host/linux/scoped_fd.h"
#include "host/linux/transfers.h"

namespace quorvane {

// Calls `visit` with each line of the table at `path`, without its line feed, until it returns
// false. The kernel hands such a table over a page at a time, so a long one takes several
// reads. A line longer than a page, which no table of the kernel's holds, is dropped. False
// where the table cannot be read (no /proc: a chroot, a container without it).
template <typename Visit>
bool ForEachTableLine(const char* path, Visit visit) {
  const ScopedFd table(RetryOnInterrupt([&] { return ::open(path, O_RDONLY | O_CLOEXEC); }));
  if (!table.IsOpen()) return false;
  std::array<char, 4096> area{};
  std::size_t held = 0;
  for (;;) {
    const ssize_t count = RetryOnInterrupt(
        [&] { return ::read(table.Get(), area.data() + held, area.size() - held); });
    if (count < 0) return false;
    held += static_cast<std::size_t>(count);
    std::string_view rest(area.data(), held);
    for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;
         rest.remove_prefix(end + 1)) {
      if (!visit(rest.substr(0, end))) return true;
    }
    if (count == 0) return true;
    // What is left is the start of a line that the next piece finishes.
    held = rest.size() < area.size() ? rest.size() : 0;
    std::memmove(area.data(), rest.data(), held);
  }
}

// The next word of `line` from `position` on, which moves past it and the blanks before it;
// empty from the end of the line on. Nothing here can throw, so that the program carries no
// exception runtime.
inline std::string_view NextWord(std::string_view line, std::size_t& position) {
  if (position > line.size()) position = line.size();
  while (position < line.size() && line[position] == ' ') ++position;
  const std::size_t start = position;
  while (position < line.size() && line[position] != ' ') ++position;
  return {line.data() + start, position - start};
}

}  // namespace quorvane
