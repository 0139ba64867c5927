// What a test may do to its folder only on some hosts, the way each allows it.
#pragma once

#include <memory>
#include <string>

namespace quorvane::testing {

class FolderChange {
 public:
  virtual ~FolderChange() = default;
};

// Makes the empty `folder` one that this process may not change (no entry added, renamed or
// removed) until the result is destroyed; null, with `why_not` filled, where this host cannot.
std::unique_ptr<FolderChange> MakeFolderUnchangeable(const std::string& folder,
                                                     std::string& why_not);

}  // namespace quorvane::testing
