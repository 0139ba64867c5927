#include "host/linux/held_requests.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace quorvane {
namespace {

template <typename Visit>
void ForEachEndingSignal(Visit visit) {
  for (const int signal_number : {SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,
                                  SIGFPE,    SIGUSR1, SIGSEGV, SIGUSR2, SIGALRM,   SIGTERM, SIGXCPU,
                                  SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,  SIGSTKFLT, SIGPWR}) {
    visit(signal_number);
  }
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    visit(signal_number);
  }
}

}  // namespace

void HeldRequests::Hold() {
  ::sigemptyset(&held_);
  ForEachEndingSignal([&](int signal_number) { ::sigaddset(&held_, signal_number); });
  ::sigprocmask(SIG_BLOCK, &held_, &mask_before_);
}

bool HeldRequests::AnyPending() const {
  sigset_t pending;
  if (::sigpending(&pending) != 0) return false;
  bool any = false;
  ForEachEndingSignal(
      [&](int signal_number) { any = any || ::sigismember(&pending, signal_number) == 1; });
  return any;
}

int HeldRequests::AwaitWritable(int descriptor) {
  if (!requests_.IsOpen()) requests_ = ScopedFd(::signalfd(-1, &held_, SFD_CLOEXEC | SFD_NONBLOCK));
  std::array<pollfd, 2> waits{{{descriptor, POLLOUT, 0}, {requests_.Get(), POLLIN, 0}}};
  const bool requested = AnyPending() || !requests_.IsOpen();
  int ready = 0;
  do {
    ready = ::poll(waits.data(), requested ? 1 : 2, requested ? 0 : -1);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return errno;
  // A reader that went away shows as an error on the descriptor: the write fails at once.
  if ((waits[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) return 0;
  // Without a request, only a wait that could not be made gives up on a reader with no room.
  return AnyPending() ? -1 : EAGAIN;
}

void HeldRequests::Release() {
  requests_.Close();
  ::sigprocmask(SIG_SETMASK, &mask_before_, nullptr);
}

}  // namespace quorvane
