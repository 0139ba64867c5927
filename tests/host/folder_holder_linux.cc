#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "folder_holder.h"

namespace quorvane::testing {
namespace {

// flock locks belong to an open file description: a second open of the folder in this very
// process conflicts with the host's like another process's would.
class FlockHolder final : public FolderHolder {
 public:
  FlockHolder(int descriptor, std::chrono::milliseconds hold) : descriptor_(descriptor) {
    timer_ = std::thread([this, hold] {
      std::unique_lock lock(mutex_);
      ended_.wait_for(lock, hold, [this] { return ending_; });
      ::close(descriptor_);
    });
  }
  ~FlockHolder() override {
    {
      const std::lock_guard lock(mutex_);
      ending_ = true;
    }
    ended_.notify_one();
    timer_.join();
  }

 private:
  int descriptor_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool ending_ = false;
  std::thread timer_;
};

}  // namespace

std::unique_ptr<FolderHolder> HoldCurrentFolder(std::chrono::milliseconds hold,
                                                std::string& why_not) {
  const int descriptor = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0 || ::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    why_not = "cannot flock the folder here";
    if (descriptor >= 0) ::close(descriptor);
    return nullptr;
  }
  return std::make_unique<FlockHolder>(descriptor, hold);
}

}  // namespace quorvane::testing
