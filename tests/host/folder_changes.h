// What a test may do to its folder only on some hosts, the way each allows it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace quorvane::testing {

// A change made to a test's folder, undone when destroyed.
class FolderChange {
 public:
  virtual ~FolderChange() = default;
};

// Makes the empty `folder` one that this process may not change (no entry added, renamed or
// removed); null, with `why_not` filled, where this host cannot.
std::unique_ptr<FolderChange> MakeFolderUnchangeable(const std::string& folder,
                                                     std::string& why_not);

// Leaves about `bytes` of room in the empty `folder`; null, with `why_not` filled, where this
// host cannot.
std::unique_ptr<FolderChange> LimitSpaceIn(const std::string& folder, std::size_t bytes,
                                           std::string& why_not);

// A name that this host's file calls take for a device, not a file.
std::string_view DeviceName();

}  // namespace quorvane::testing
