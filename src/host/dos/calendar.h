// Today's date from DOS (function 2Ah).
#pragma once

#include "host/host.h"

namespace quorvane::dos {

CalendarDate ReadCalendarDate();

}  // namespace quorvane::dos
