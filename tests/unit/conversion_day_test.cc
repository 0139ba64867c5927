/*
 * Pins down the day number that DayNumber gives a date, first with a table of fixed dates and then
 * by walking each day from 1991 to 2100. The walk checks the step between neighbouring days, so it
 * needs no second formula for the numbers themselves. A last test takes the date from a fake host
 * through Clock to ComputeConversionDay.
 */
#include "upgrade/conversion_day.h"

#include <gtest/gtest.h>

#include "fake_host.h"
#include "services/clock.h"

namespace quorvane {
namespace {

struct DatedCase {
  std::int16_t month, day, year;
  ConversionDay expected;
};

TEST(DayNumber, GivesTheNumbersVersion14Expects) {
  // Years before 1991 add nothing, so 1 January 1990 is day 1 as well. From 2004 a leap day shares
  // its number with 1 March, as 4808 does. After 32767 the 16-bit number goes on at -32768.
  // Unchecked parts are simply added up: 31 February 1993 is 731 + 31 + 31 = 793.
  const DatedCase cases[] = {
      {1, 1, 1991, 1},
      {12, 31, 1991, 365},
      {1, 1, 1992, 366},
      {2, 29, 1992, 425},
      {3, 1, 1992, 426},
      {6, 15, 1993, 897},
      {2, 29, 2000, 3347},
      {3, 1, 2000, 3348},
      {12, 31, 2000, 3653},
      {1, 1, 2001, 3654},
      {2, 28, 2004, 4807},
      {2, 29, 2004, 4808},
      {3, 1, 2004, 4808},
      {1, 1, 2005, 5114},
      {2, 29, 2008, 6268},
      {3, 1, 2008, 6268},
      {1, 1, 1990, 1},
      {6, 15, 1990, 166},
      {12, 31, 1990, 365},
      {2, 29, 1988, 60},
      {3, 1, 1988, 60},
      {1, 1, 1980, 1},
      {10, 6, 2080, 32767},
      {10, 7, 2080, -32768},
      {12, 31, 2099, -25748},
      // Neither the day nor the month is checked.
      {2, 31, 1993, 793},
      {0, 5, 1993, 736},
      {13, 5, 1992, 371},
  };
  for (const DatedCase& c : cases) {
    EXPECT_EQ(DayNumber(c.month, c.day, c.year), c.expected)
        << c.year << "-" << c.month << "-" << c.day;
  }
}

// The century rule matters to the walk below: 2000 has a leap day and 2100, its last year, has
// none.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

TEST(DayNumber, CountsConsecutiveDaysButDropsLeapDaysFrom2004) {
  constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  ConversionDay previous = 0;  // the day before day 1; the years before 1991 are not counted
  for (int year = 1991; year <= 2100; ++year) {
    for (int month = 1; month <= 12; ++month) {
      const int days = kDaysInMonth[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
      for (int day = 1; day <= days; ++day) {
        const ConversionDay number =
            DayNumber(static_cast<std::int16_t>(month), static_cast<std::int16_t>(day),
                      static_cast<std::int16_t>(year));
        // The repeat falls on 1 March, because 29 February has already taken the next number.
        const bool uncounted_leap_day = year >= 2004 && month == 3 && day == 1 && IsLeapYear(year);
        // Unsigned 16-bit subtraction keeps the step right across the wrap: from 32767 to -32768
        // it is 0x8000 - 0x7FFF = 1.
        const auto step = static_cast<std::uint16_t>(static_cast<std::uint16_t>(number) -
                                                     static_cast<std::uint16_t>(previous));
        EXPECT_EQ(step, uncounted_leap_day ? 0 : 1) << year << "-" << month << "-" << day;
        previous = number;
      }
    }
  }
}

TEST(ComputeConversionDay, NumbersTheClocksDate) {
  testing::FakeHost host;
  Clock clock(host);
  // For 22 December 2026: 1 January 2005 is 5114, 21 years of 365 days make 12779, and 355 more
  // days give 13134.
  for (const DatedCase& c :
       {DatedCase{1, 1, 1991, 1}, DatedCase{12, 22, 2026, 13134}, DatedCase{10, 7, 2080, -32768}}) {
    host.today = {c.month, c.day, c.year};
    CalendarDate today{};
    FoundName zone_file;
    ASSERT_EQ(clock.Today(today, zone_file).code, 0);
    EXPECT_EQ(ComputeConversionDay(today), c.expected) << c.year;
  }
}

}  // namespace
}  // namespace quorvane
