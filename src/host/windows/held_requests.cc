#include "host/windows/held_requests.h"

#include <atomic>

#include "host/windows/win32.h"

namespace quorvane {
namespace {

enum class Phase { kNotHolding, kHolding, kRequested, kReleasing, kCutShort };

std::atomic<Phase> phase{Phase::kNotHolding};
HANDLE release_begun = nullptr;
HANDLE release_ended = nullptr;
HANDLE releasing_thread = nullptr;

// How long a request that was held lets the kept output wait on a slow reader.
constexpr DWORD kPatienceMs = 250;

// Cancels the release's waiting write, again and again, until the release is over.
void CancelWritesUntilReleased(DWORD first_wait_ms) {
  DWORD wait_ms = first_wait_ms;
  while (::WaitForSingleObject(release_ended, wait_ms) == WAIT_TIMEOUT) {
    ::CancelSynchronousIo(releasing_thread);
    wait_ms = 20;
  }
}

// Runs on a thread of its own that Windows starts for each request, under the console's lock:
// so the releasing thread never takes that lock, and this handler is never removed.
BOOL WINAPI TakeRequest(DWORD /*request*/) {
  Phase seen = phase.load();
  Phase next = Phase::kNotHolding;
  do {
    if (seen == Phase::kNotHolding) return FALSE;
    next =
        seen == Phase::kHolding || seen == Phase::kRequested ? Phase::kRequested : Phase::kCutShort;
  } while (!phase.compare_exchange_weak(seen, next));
  if (next == Phase::kRequested) {
    ::WaitForSingleObject(release_begun, INFINITE);
    CancelWritesUntilReleased(kPatienceMs);
  } else {
    CancelWritesUntilReleased(0);
  }
  ::Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void HeldRequests::Hold() {
  if (releasing_thread == nullptr) {
    release_begun = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    release_ended = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    releasing_thread = ::OpenThread(THREAD_TERMINATE, FALSE, ::GetCurrentThreadId());
    ::SetConsoleCtrlHandler(TakeRequest, TRUE);
  }
  ::ResetEvent(release_begun);
  ::ResetEvent(release_ended);
  requested_ = false;
  phase.store(Phase::kHolding);
}

void HeldRequests::BeginRelease() {
  requested_ = phase.exchange(Phase::kReleasing) == Phase::kRequested;
  ::SetEvent(release_begun);
}

bool HeldRequests::CutShort() const { return phase.load() == Phase::kCutShort; }

bool HeldRequests::EndRelease() {
  ::SetEvent(release_ended);
  const bool cut_short = phase.exchange(Phase::kNotHolding) == Phase::kCutShort;
  return requested_ || cut_short;
}

}  // namespace quorvane
