// The day stamp of the version 1.4 record.
//
// Day 1 is 1 January 1991. The count knows the leap days of 1992, 1996 and 2000 and no
// others, does not count the years before 1991, and wraps in 16-bit two's complement: this is
// the number version 1.4 of the application expects, including where it drifts from the true
// day count (from 1 March 2004 on) and where it wraps (7 October 2080 gives -32768).
#pragma once

#include <cstdint>

#include "host/system_clock.h"
#include "upgrade/chp_record.h"

namespace quorvane {

// The day number of a date. Neither the month nor the day is checked: a month outside 1 to 12
// adds no days before it, and a day past the end of its month is added as it stands.
ConversionDay DayNumber(std::int16_t month, std::int16_t day, std::int16_t year);

// The day number of a date as the clock tells it.
ConversionDay ComputeConversionDay(const CalendarDate& today);

}  // namespace quorvane
