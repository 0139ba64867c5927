#include "host/linux/held_requests.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace quorvane {
namespace {

// The kernel's real-time signals, of which the C library's SIGRTMIN leaves out the first two.
constexpr int kFirstRealTimeSignal = 32;

template <typename Visit>
void ForEachEndingSignal(Visit visit) {
  for (const int signal_number : {SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,
                                  SIGFPE,    SIGUSR1, SIGSEGV, SIGUSR2, SIGALRM,   SIGTERM, SIGXCPU,
                                  SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,  SIGSTKFLT, SIGPWR}) {
    visit(signal_number);
  }
  for (int signal_number = kFirstRealTimeSignal; signal_number < _NSIG; ++signal_number) {
    visit(signal_number);
  }
}

long SetMask(int how, const KernelSignalSet* set, KernelSignalSet* before) {
  return ::syscall(SYS_rt_sigprocmask, how, set, before, sizeof(KernelSignalSet::words));
}

}  // namespace

void HeldRequests::Hold() {
  held_ = {};
  ForEachEndingSignal([&](int signal_number) { held_.Add(signal_number); });
  SetMask(SIG_BLOCK, &held_, &mask_before_);
}

bool HeldRequests::AnyPending() const {
  KernelSignalSet pending;
  if (::syscall(SYS_rt_sigpending, &pending, sizeof(pending.words)) != 0) return false;
  return pending.Overlaps(held_);
}

int HeldRequests::AwaitWritable(int descriptor) {
  if (!requests_.IsOpen()) {
    requests_ = ScopedFd(static_cast<int>(
        ::syscall(SYS_signalfd4, -1, &held_, sizeof(held_.words), SFD_CLOEXEC | SFD_NONBLOCK)));
  }
  // The signalfd also shows a request that was pending before it was made, which ends the wait
  // at once. Without it no request could end a wait, so none is made.
  std::array<pollfd, 2> waits{{{descriptor, POLLOUT, 0}, {requests_.Get(), POLLIN, 0}}};
  const bool may_wait = requests_.IsOpen();
  int ready = 0;
  do {
    ready = ::poll(waits.data(), may_wait ? 2 : 1, may_wait ? -1 : 0);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return errno;
  // A reader that went away shows as an error on the descriptor: the write fails at once.
  if ((waits[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) return 0;
  // Without a request, only a wait that could not be made gives up on a reader with no room.
  return AnyPending() ? -1 : EAGAIN;
}

void HeldRequests::Release() {
  requests_.Close();
  SetMask(SIG_SETMASK, &mask_before_, nullptr);
}

}  // namespace quorvane
