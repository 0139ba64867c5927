/*
 * Limits nothing here: it returns null with a fixed reason that a caller can report when it skips.
 */
#include "space_limit.h"

namespace quorvane::testing {

std::unique_ptr<SpaceLimit> LimitSpaceIn(const std::string&, std::size_t, std::string& why_not) {
  why_not =
      "a small volume needs an administrator on Windows, and under wine every drive is a folder "
      "of the build machine; the POSIX host's run of this case shows a full disk";
  return nullptr;
}

}  // namespace quorvane::testing
