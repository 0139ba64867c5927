// Today's date, as the host's clock tells it.
#pragma once

#include "host/system_clock.h"

namespace quorvane {

class Clock {
 public:
  explicit Clock(SystemClock& host) : host_(host) {}
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;

  // Month, day and year of the local date, from one reading of the clock. Fails, naming the
  // file in `zone_file`, where the local time zone is to be read from a file that cannot be.
  HostError Today(CalendarDate& today, FoundName& zone_file) {
    return host_.Today(today, zone_file);
  }

 private:
  SystemClock& host_;
};

}  // namespace quorvane
