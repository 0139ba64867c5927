// The system's own words for a Win32 error.
#pragma once

#include <span>

#include "host/windows/win32.h"

namespace quorvane {

// The message of `error` in the user's language, on one line and without its closing full
// stop (the caller ends the sentence), as UTF-8 in `area`; "Windows error N" where the system
// has no message. Returns `area`'s start.
const char* DescribeWin32Error(DWORD error, std::span<char> area);

}  // namespace quorvane
