// The date and the time of day from DOS (functions 2Ah and 2Ch).
#pragma once

#include "host/system_clock.h"

namespace quorvane::dos {

CalendarDate ReadCalendarDate();
// The time of day from DOS (function 2Ch).
ClockTime ReadClockTime();

}  // namespace quorvane::dos
