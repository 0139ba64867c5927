// Requests to end the process, held back while the folder is half done.
#pragma once

#include <signal.h>

#include "host/linux/scoped_fd.h"

namespace quorvane {

// Every signal whose default action ends the process (all but KILL and STOP, which cannot be
// held, and PIPE and XFSZ, which this process ignores so that the write fails instead).
class HeldRequests {
 public:
  // Blocks them; they wait as pending.
  void Hold();
  // Whether one of them came while they were held.
  bool AnyPending() const;
  // Waits until `descriptor` takes a write without waiting (or fails it at once: a reader that
  // went away), or a request comes: 0 for the first, -1 for the second, the errno of a wait
  // that failed. Once a request has come, only a descriptor that takes a write at once is
  // waited for.
  int AwaitWritable(int descriptor);
  // Unblocks them: a request that came takes effect now, as it would have at once.
  void Release();

 private:
  sigset_t held_{};
  sigset_t mask_before_{};
  ScopedFd requests_;  // a signalfd that shows a pending request without taking it
};

}  // namespace quorvane
