// The worlds in which GoogleTest runs the contract cases: the host of this build in a scratch
// folder of the real file system, and the in-memory host the other tests use.
#pragma once

#include <memory>

#include "contract_cases.h"

namespace quorvane::testing {

class GoogleTestWorld : public contract::ContractWorld {
 public:
  virtual ~GoogleTestWorld() = default;
};

enum class WorldKind { kSystemHost, kFakeHost };

std::unique_ptr<GoogleTestWorld> MakeWorld(WorldKind kind);

}  // namespace quorvane::testing
