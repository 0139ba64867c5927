// Today's date, as the host's clock tells it.
#pragma once

#include "host/host.h"

namespace quorvane {

class Clock {
 public:
  explicit Clock(Host& host) : host_(host) {}
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;

  // Month, day and year of the local date, from one reading of the clock.
  CalendarDate Today() { return host_.Today(); }

 private:
  Host& host_;
};

}  // namespace quorvane
