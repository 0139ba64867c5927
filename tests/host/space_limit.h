// A folder with little room, made the way this host allows.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace quorvane::testing {

class SpaceLimit {
 public:
  virtual ~SpaceLimit() = default;
};

// Leaves about `bytes` of room in the empty `folder` until the result is destroyed; null, with
// `why_not` filled, where this host cannot.
std::unique_ptr<SpaceLimit> LimitSpaceIn(const std::string& folder, std::size_t bytes,
                                         std::string& why_not);

}  // namespace quorvane::testing
