// Dates and times of the Gregorian calendar, carried back before its start, counted in days and
// seconds from 1970-01-01 00:00.
#pragma once

#include <cstdint>

#include "host/system_clock.h"

namespace quorvane {

struct CivilDay {
  std::int64_t year;
  int month;  // 1 to 12
  int day;    // 1 to 31
};

inline constexpr std::int64_t kSecondsPerDay = 86400;

// The day, counted from 1970-01-01, that the second `seconds` after 1970-01-01 00:00 falls on.
std::int64_t DayOfSecond(std::int64_t seconds);

// Days from 1970-01-01 to `civil` (negative before it).
std::int64_t DaysFromCivil(const CivilDay& civil);
CivilDay CivilFromDays(std::int64_t days);

constexpr bool IsLeapYear(std::int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}
int DaysInMonth(std::int64_t year, int month);
// 0 for Sunday to 6 for Saturday.
int WeekdayOf(std::int64_t days);

// The date and time of day `seconds` after 1970-01-01 00:00, in the same reckoning.
void SplitSeconds(std::int64_t seconds, CalendarDate& date, ClockTime& time);

}  // namespace quorvane
