// A zone's rule as TZ spells it: standard time's name and offset, and where the zone keeps
// daylight saving time, its name, its offset and the two changes of each year, as in
// "CET-1CEST,M3.5.0,M10.5.0/3". Time zone files end with one, for the times after their table.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorvane {

struct ZoneRule {
  // A yearly change: its day, as TZ names it, and its time on that day, in seconds of the local
  // time that it ends (before midnight or past it allowed).
  struct Change {
    enum class Day { kJulian, kZeroBased, kMonthWeek } form = Day::kMonthWeek;
    int day = 0;    // day of the year (J 1 to 365, leap day never counted; n 0 to 365) or weekday
    int month = 0;  // M only, 1 to 12
    int week = 0;   // M only, 1 to 5, 5 the last of the month
    std::int32_t time = 2 * 3600;
  };
  std::int32_t standard_offset = 0;  // seconds east of UTC
  bool keeps_daylight_time = false;
  std::int32_t daylight_offset = 0;
  Change daylight_start;  // at a time of standard time
  Change daylight_end;    // at a time of daylight saving time
};

// Reads the whole of `text` as a rule; false where any of it is no part of one. A daylight
// saving time without its changes takes the United States' (M3.2.0,M11.1.0), as the C library
// does.
bool ParseZoneRule(std::string_view text, ZoneRule& rule);

// Seconds east of UTC at `utc` seconds after 1970-01-01 00:00 UTC. The year of the changes is
// the year at UTC, as the C library takes it.
std::int32_t OffsetAt(const ZoneRule& rule, std::int64_t utc);

}  // namespace quorvane
