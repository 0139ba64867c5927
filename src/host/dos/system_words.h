// DOS's error numbers in words, as DOS's own messages name them.
#pragma once

#include <cstdint>

namespace quorvane::dos {

const char* DescribeDosError(int dos_error);

}  // namespace quorvane::dos
