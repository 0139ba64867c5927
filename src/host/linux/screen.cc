#include "host/linux/screen.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <span>

#include "host/linux/transfers.h"

namespace quorvane {

ControllingTerminal::ControllingTerminal(TerminalWait wait) {
  const char* terminal_type = std::getenv("TERM");
  if (terminal_type == nullptr || std::strcmp(terminal_type, "dumb") == 0) return;
  // A run with none of its streams on a terminal (cron, systemd, Ansible) has no person in
  // front of the terminal it may still control; that screen is someone else's.
  if (!::isatty(STDIN_FILENO) && !::isatty(STDOUT_FILENO) && !::isatty(STDERR_FILENO)) return;
  descriptor_ = ScopedFd(::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC |
                                                (wait == TerminalWait::kNever ? O_NONBLOCK : 0)));
}

bool ControllingTerminal::Write(std::string_view sequence) {
  if (!descriptor_.IsOpen()) return false;
  std::size_t written = 0;
  const HostError error =
      WriteFully(descriptor_.Get(), kStreamPosition, std::as_bytes(std::span(sequence)), written);
  return !error && written == sequence.size();
}

}  // namespace quorvane
