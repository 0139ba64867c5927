// Another holder of the current folder's lock than the host under test, the way this host's
// locks allow one inside the test process.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace quorvane::testing {

class FolderHolder {
 public:
  virtual ~FolderHolder() = default;
};

// Takes the lock of the current folder and lets go of it after `hold`, or when the result is
// destroyed; null, with `why_not` filled, where it cannot be taken.
std::unique_ptr<FolderHolder> HoldCurrentFolder(std::chrono::milliseconds hold,
                                                std::string& why_not);

}  // namespace quorvane::testing
