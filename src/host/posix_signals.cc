/*
 * Holds back the signals that would end the process, then notes the first to arrive so that it can
 * take effect later. Hold saves the signal mask that Catch restores, and Catch saves the actions
 * that StopCatching puts back, so the calls must come in that order, with Deliver last. The noted
 * number is one variable for the whole process, shared by all HeldRequests objects. HeldOutput
 * keeps output in a fixed buffer, which Flush empties through repeated WriteSome calls.
 */
#include "host/posix_signals.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace quorvane {
namespace {

volatile std::sig_atomic_t caught_signal = 0;

void NoteRequest(int signal_number) {
  // The first request wins; later ones leave it in place, so Deliver raises that one.
  if (caught_signal == 0) caught_signal = signal_number;
}

template <typename Visit>
void ForEachEndingSignal(Visit visit) {
  for (const int signal_number :
       {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
        SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGSYS,
#if defined(__linux__)
        SIGSTKFLT, SIGPWR,
#endif
       }) {
    visit(signal_number);
  }
#if defined(SIGRTMIN)
  // These bounds may be known only at run time, so they cannot join the list above.
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    visit(signal_number);
  }
#endif
}

}  // namespace

void HeldRequests::Hold() {
  sigset_t held;
  ::sigemptyset(&held);
  ForEachEndingSignal([&](int signal_number) { ::sigaddset(&held, signal_number); });
  caught_signal = 0;
  ::sigprocmask(SIG_BLOCK, &held, &mask_before_);
}

bool HeldRequests::AnyPending() const {
  sigset_t pending;
  if (::sigpending(&pending) != 0) return false;
  bool any = false;
  ForEachEndingSignal([&](int signal_number) { any = any || ::sigismember(&pending, signal_number) == 1; });
  return any;
}

void HeldRequests::Catch() {
  struct sigaction note {};
  note.sa_handler = NoteRequest;  // without SA_RESTART: a waiting write is interrupted
  ::sigfillset(&note.sa_mask);
  // The handlers go in before the mask is restored: a pending signal would otherwise meet its
  // default action and end the process at once.
  ForEachEndingSignal([&](int signal_number) {
    const auto index = static_cast<std::size_t>(signal_number);
    // Signal numbers index the tables directly, so 65 slots cover 1 to 64.
    if (index >= actions_before_.size()) return;
    ::sigaction(signal_number, nullptr, &actions_before_[index]);
    caught_here_[index] = actions_before_[index].sa_handler == SIG_DFL &&
                          (actions_before_[index].sa_flags & SA_SIGINFO) == 0;
    if (caught_here_[index]) ::sigaction(signal_number, &note, nullptr);
  });
  ::sigprocmask(SIG_SETMASK, &mask_before_, nullptr);
}

void HeldRequests::StopCatching() {
  ForEachEndingSignal([&](int signal_number) {
    const auto index = static_cast<std::size_t>(signal_number);
    if (index < caught_here_.size() && caught_here_[index]) {
      ::sigaction(signal_number, &actions_before_[index], nullptr);
      caught_here_[index] = false;
    }
  });
}

bool HeldRequests::Caught() const { return caught_signal != 0; }

void HeldRequests::Deliver() {
  const int signal_number = caught_signal;
  if (signal_number == 0) return;
  // The handler may still be installed, and raising would then only note the signal again.
  std::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

bool HeldOutput::Keep(std::span<const std::byte> bytes) {
  // Bytes are taken whole or not at all: with 16000 of 16384 kept, 384 more fit and 385 are
  // refused.
  if (!keeping_ || bytes.size() > kept_.size() - length_) return false;
  std::copy(bytes.begin(), bytes.end(), kept_.begin() + static_cast<std::ptrdiff_t>(length_));
  length_ += bytes.size();
  return true;
}

// A failed write, an interrupted one included, ends the flush: nobody reads the rest. Without
// waiting, a write goes out only when the reader has room for it: a pipe with room takes up to
// PIPE_BUF bytes at once.
bool HeldOutput::WriteSome(int descriptor, bool may_wait, std::size_t& done) {
  std::size_t count_wanted = length_ - done;
  if (!may_wait) {
    pollfd output{descriptor, POLLOUT, 0};
    if (::poll(&output, 1, 0) != 1 || (output.revents & POLLOUT) == 0) return false;
    // With a PIPE_BUF of 4096, 10000 bytes go out as 4096, 4096 and 1808, with a new poll before
    // each.
    count_wanted = std::min<std::size_t>(count_wanted, PIPE_BUF);
  }
  const ssize_t count = ::write(descriptor, kept_.data() + done, count_wanted);
  if (count <= 0) return false;
  done += static_cast<std::size_t>(count);
  return true;
}

}  // namespace quorvane
