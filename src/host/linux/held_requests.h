// Requests to end the process, held back while the folder is half done.
#pragma once

#include <signal.h>

#include <array>
#include <climits>

#include "host/linux/scoped_fd.h"

namespace quorvane {

// A set of signals as the kernel takes it: one bit for each signal from 1 on. The C library's
// own set cannot hold the two real-time signals that it keeps for itself (32 and 33): its
// sigaddset refuses them and its sigprocmask quietly leaves them out, though both end a process
// by default. So the mask is set by the system calls themselves.
struct KernelSignalSet {
  static constexpr int kBitsPerWord = sizeof(unsigned long) * CHAR_BIT;
  std::array<unsigned long, (_NSIG - 1 + kBitsPerWord - 1) / kBitsPerWord> words{};

  void Add(int signal_number) {
    words[static_cast<unsigned>(signal_number - 1) / kBitsPerWord] |=
        1UL << (static_cast<unsigned>(signal_number - 1) % kBitsPerWord);
  }
  bool Overlaps(const KernelSignalSet& other) const {
    for (std::size_t i = 0; i < words.size(); ++i) {
      if ((words[i] & other.words[i]) != 0) return true;
    }
    return false;
  }
};

// Every signal whose default action ends the process (all but KILL and STOP, which cannot be
// held, and PIPE and XFSZ, which this process ignores so that the write fails instead), the
// C library's own two included.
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
  KernelSignalSet held_{};
  KernelSignalSet mask_before_{};
  ScopedFd requests_;  // a signalfd that shows a pending request without taking it
};

}  // namespace quorvane
