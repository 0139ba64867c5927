/*
 * Takes the current folder's lock on a separate thread and keeps it until the hold time ends or
 * the holder is destroyed. The thread reports through a promise whether it got the lock, and the
 * caller waits for that before returning the holder or null. The same thread unlocks, since only a
 * mutex's owner may release it.
 */
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "folder_holder.h"
#include "host/windows/folder_lock.h"

namespace quorvane::testing {
namespace {

// A mutex belongs to the thread that owns it: a thread of its own stands in for another
// process.
class MutexHolder final : public FolderHolder {
 public:
  MutexHolder(std::chrono::milliseconds hold, std::promise<bool>& taken) {
    thread_ = std::thread([this, hold, &taken] {
      HANDLE lock = nullptr;
      LockState state = LockState::kBusy;
      LockCurrentFolder(LockRequest::kTake, state, lock);
      taken.set_value(state == LockState::kHeld);
      std::unique_lock waiting(mutex_);
      ended_.wait_for(waiting, hold, [this] { return ending_; });
      UnlockFolder(lock);
    });
  }
  ~MutexHolder() override {
    {
      const std::lock_guard waiting(mutex_);
      ending_ = true;
    }
    ended_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<FolderHolder> HoldCurrentFolder(std::chrono::milliseconds hold,
                                                std::string& why_not) {
  std::promise<bool> taken;
  auto holder = std::make_unique<MutexHolder>(hold, taken);
  // On failure the holder is destroyed here, which wakes and joins its thread without waiting out
  // the hold.
  if (!taken.get_future().get()) {
    why_not = "cannot take the folder's lock here";
    return nullptr;
  }
  return holder;
}

}  // namespace quorvane::testing
