// The date, as the clock of the machine tells it.
#pragma once

#include <cstdint>

#include "host/host_types.h"

namespace quorvane {

struct CalendarDate {
  std::int16_t month;
  std::int16_t day;
  std::int16_t year;
};

struct ClockTime {
  std::int16_t hour;
  std::int16_t minute;
  std::int16_t second;
};

class SystemClock {
 public:
  // Today's local calendar date, from one reading of the clock, with the local time zone
  // loaded once and for all: later calls read no file and never wait. Where the zone is to
  // come from a file that cannot be read, or that is no time zone file (cause 0), the call
  // fails and `zone_file` names that file; a zone that needs no file never fails.
  virtual HostError Today(CalendarDate& today, FoundName& zone_file) = 0;
  // The host's own words for a cause; valid until the next call.
  virtual const char* DescribeError(int cause) = 0;

 protected:
  ~SystemClock() = default;
};

}  // namespace quorvane
