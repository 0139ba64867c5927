// The controlling terminal, where the Linux host draws the PC screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/linux/scoped_fd.h"

namespace quorvane {

// Whether a write to the terminal may wait for it to take the bytes (a terminal stopped by
// its user takes none).
enum class TerminalWait : std::uint8_t { kAsLong, kNever };

// The controlling terminal, open for writing whatever standard output is, until destroyed.
class ControllingTerminal {
 public:
  // Not open where there is no terminal or only a dumb one, nor where none of the standard
  // streams is a terminal.
  explicit ControllingTerminal(TerminalWait wait = TerminalWait::kAsLong);

  bool IsOpen() const { return descriptor_.IsOpen(); }
  // Writes a control sequence; false when not all of it went out or the terminal is not open.
  bool Write(std::string_view sequence);

 private:
  ScopedFd descriptor_;
};

}  // namespace quorvane
