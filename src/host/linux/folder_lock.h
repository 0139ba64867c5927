// The lock that keeps two upgrades of one folder apart: flock on the folder itself.
#pragma once

#include "host/file_system.h"

namespace quorvane {

// Takes, or with kProbe only tries, the exclusive flock of the folder open as `folder`, and
// says in `state` what came of it; kNotKept comes with code 0 and the refusal's errno.
HostError TakeFolderLock(int folder, LockRequest request, LockState& state);

}  // namespace quorvane
