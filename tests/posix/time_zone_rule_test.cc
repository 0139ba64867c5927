#include <gtest/gtest.h>

#include "host/linux/time_zone.h"

namespace quorvane {
namespace {

// The rules the C library reads from TZ itself where no zone file of that name is to be had;
// anything else it would silently take for UTC.
TEST(ZoneRule, IsToldFromAZoneName) {
  struct Case {
    const char* tz;
    bool rule;
  };
  for (const Case& c :
       {Case{"UTC0", true}, Case{"EST5EDT,M3.2.0,M11.1.0", true},
        Case{"CET-1CEST,M3.5.0,M10.5.0/3", true}, Case{"<+14>-14", true}, Case{"<-03>3", true},
        Case{"UTC", false}, Case{"Pacific/Kiritimati", false}, Case{"GM5", false},
        Case{"<+1>1", false}, Case{"<+14-14", false}, Case{"EST+", false}, Case{"", false}}) {
    EXPECT_EQ(IsZoneRule(c.tz), c.rule) << c.tz;
  }
}

}  // namespace
}  // namespace quorvane
