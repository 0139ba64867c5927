// Requests to end the process, and standard output, held back while the folder is half done.
#pragma once

#include <signal.h>

#include <array>
#include <cstddef>
#include <span>

namespace quorvane {

// Every signal whose default action ends the process (all but KILL and STOP, which cannot be
// held, and PIPE and XFSZ, which this process ignores so that the write fails instead).
class HeldRequests {
 public:
  // Blocks them; they wait as pending.
  void Hold();
  // Whether one of them came while they were held.
  bool AnyPending() const;
  // Catches them instead of holding them: those pending arrive now and are noted, and a call
  // that waits (a write to a stuck reader) is interrupted. Where a signal was ignored or had a
  // handler before, that stays so.
  void Catch();
  // Puts back what the process had before Hold.
  void StopCatching();
  bool Caught() const;
  // Ends the process by the first request caught, as that request would have at once.
  void Deliver();

 private:
  sigset_t mask_before_{};
  std::array<struct sigaction, 65> actions_before_{};
  std::array<bool, 65> caught_here_{};
};

// What is written to standard output while the folder is half done, kept in memory, so that no
// stuck reader can stop the process in between.
class HeldOutput {
 public:
  void Start() {
    keeping_ = true;
    length_ = 0;
  }
  // Takes `bytes` while keeping; false when not keeping or they do not fit, and then they are
  // the caller's to write.
  bool Keep(std::span<const std::byte> bytes);
  // Writes what was kept to `descriptor` and stops keeping. With `may_wait`, a write may wait
  // for a slow reader until `interrupted()` turns true; without it, only what the reader takes
  // at once goes out.
  template <typename Interrupted>
  void Flush(int descriptor, bool may_wait, Interrupted interrupted);

 private:
  bool WriteSome(int descriptor, bool may_wait, std::size_t& done);

  std::array<std::byte, 16 * 1024> kept_{};
  std::size_t length_ = 0;
  bool keeping_ = false;
};

template <typename Interrupted>
void HeldOutput::Flush(int descriptor, bool may_wait, Interrupted interrupted) {
  keeping_ = false;
  std::size_t done = 0;
  while (done < length_ && WriteSome(descriptor, may_wait, done) && !interrupted()) {
  }
  length_ = 0;
}

}  // namespace quorvane
