#include "host/linux/civil_time.h"

namespace quorvane {
namespace {

// The calendar repeats every 400 years, which hold 146097 days.
constexpr std::int64_t kDaysPerEra = 146097;
// Days from 0000-03-01 to 1970-01-01: years counted from March put the leap day last.
constexpr std::int64_t kEpochFromMarchZero = 719468;

// Rounds toward minus infinity, as a day or an era must.
std::int64_t FloorDivide(std::int64_t value, std::int64_t by) {
  return value / by - (value % by < 0 ? 1 : 0);
}

}  // namespace

std::int64_t DayOfSecond(std::int64_t seconds) { return FloorDivide(seconds, kSecondsPerDay); }

std::int64_t DaysFromCivil(const CivilDay& civil) {
  const std::int64_t year = civil.year - (civil.month <= 2 ? 1 : 0);
  const std::int64_t era = FloorDivide(year, 400);
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t month_from_march = civil.month > 2 ? civil.month - 3 : civil.month + 9;
  const std::int64_t day_of_year = (153 * month_from_march + 2) / 5 + civil.day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * kDaysPerEra + day_of_era - kEpochFromMarchZero;
}

CivilDay CivilFromDays(std::int64_t days) {
  days += kEpochFromMarchZero;
  const std::int64_t era = FloorDivide(days, kDaysPerEra);
  const std::int64_t day_of_era = days - era * kDaysPerEra;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t month_from_march = (5 * day_of_year + 2) / 153;
  const int day = static_cast<int>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
  const int month =
      static_cast<int>(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
  return {year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

int DaysInMonth(std::int64_t year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

int WeekdayOf(std::int64_t days) {
  // 1970-01-01 was a Thursday.
  return static_cast<int>(days - FloorDivide(days + 4, 7) * 7 + 4);
}

void SplitSeconds(std::int64_t seconds, CalendarDate& date, ClockTime& time) {
  const std::int64_t days = DayOfSecond(seconds);
  const std::int64_t of_day = seconds - days * kSecondsPerDay;
  const CivilDay civil = CivilFromDays(days);
  date = {static_cast<std::int16_t>(civil.month), static_cast<std::int16_t>(civil.day),
          static_cast<std::int16_t>(civil.year)};
  time = {static_cast<std::int16_t>(of_day / 3600), static_cast<std::int16_t>(of_day / 60 % 60),
          static_cast<std::int16_t>(of_day % 60)};
}

}  // namespace quorvane
