/*
 * A date becomes a day count by adding the days of the earlier months, of the earlier years and of
 * the counted leap days to the day of the month. The sum is kept in unsigned 16 bits and turned
 * into a signed number only at the end.
 */
#include "upgrade/conversion_day.h"

#include <array>

namespace quorvane {
namespace {

constexpr std::int16_t kFirstCountedYear = 1991;
constexpr std::uint16_t kDaysPerYear = 365;

// February is 28 days here; a counted leap day is added on its own.
constexpr std::array<std::uint16_t, 12> kDaysBeforeMonth = {0,   31,  59,  90,  120, 151,
                                                            181, 212, 243, 273, 304, 334};

constexpr std::array<std::int16_t, 3> kCountedLeapYears = {1992, 1996, 2000};

std::uint16_t DaysBeforeMonth(std::int16_t month) {
  // This check also keeps the table index in range.
  if (month < 1 || month > 12) return 0;
  return kDaysBeforeMonth[static_cast<std::size_t>(month - 1)];
}

bool IsCountedLeapYear(std::int16_t year) {
  for (const std::int16_t leap_year : kCountedLeapYears) {
    if (year == leap_year) return true;
  }
  return false;
}

}  // namespace

ConversionDay DayNumber(std::int16_t month, std::int16_t day, std::int16_t year) {
  // Unsigned 16-bit arithmetic wraps exactly as the 16-bit two's complement sums do.
  std::uint16_t offset = DaysBeforeMonth(month);
  // The year's own leap day counts from March on: 1 March 1992 is 59 + 1 + 365 + 1 = 426.
  if (IsCountedLeapYear(year) && month > 2) ++offset;
  if (year > kFirstCountedYear) {
    const auto years_before = static_cast<std::uint16_t>(year - kFirstCountedYear);
    offset = static_cast<std::uint16_t>(offset + years_before * kDaysPerYear);
    for (const std::int16_t leap_year : kCountedLeapYears) {
      // Strictly later years only, as the line for the current year has already handled its own
      // leap day.
      if (year > leap_year) ++offset;
    }
  }
  // 7 October 2080 sums to 273 + 32485 + 3 + 7 = 32768, one past the signed range.
  return static_cast<ConversionDay>(
      static_cast<std::uint16_t>(offset + static_cast<std::uint16_t>(day)));
}

ConversionDay ComputeConversionDay(const CalendarDate& today) {
  return DayNumber(today.month, today.day, today.year);
}

}  // namespace quorvane
