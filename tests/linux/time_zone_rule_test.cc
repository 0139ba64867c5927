#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/linux/time_zone.h"
#include "host/linux/zone_rule.h"
#include "scratch_folder.h"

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
    ZoneRule rule;
    EXPECT_EQ(ParseZoneRule(c.tz, rule), c.rule) << c.tz;
  }
}

constexpr char kZoneFolder[] = "/usr/share/zoneinfo";

// Whether the local time zone takes the zone file at `path`; its answer is put in `error`.
bool TakesZoneFile(const std::string& path, HostError& error) {
  ::setenv("TZ", (":" + path).c_str(), 1);
  FoundName zone_file;
  static std::array<unsigned char, ZoneFile::kLargestFile> area;
  error = LocalTimeZone(area).Load(zone_file);
  ::unsetenv("TZ");
  return !error;
}

// Every zone the system has is taken; every start of one, cut anywhere, is refused as no time
// zone file, which the C library would have taken for UTC in silence.
TEST(ZoneFile, IsTakenOnlyWhole) {
  if (!std::filesystem::is_directory(kZoneFolder)) GTEST_SKIP() << "no zone data installed";
  int zones = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kZoneFolder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::string start(4, '\0');
    if (!file.read(start.data(), 4) || start != "TZif") continue;
    HostError error;
    EXPECT_TRUE(TakesZoneFile(entry.path(), error)) << entry.path() << " cause " << error.cause;
    ++zones;
  }
  EXPECT_GT(zones, 0) << "no time zone file under " << kZoneFolder;

  const std::string zone = std::string(kZoneFolder) + "/Pacific/Kiritimati";
  if (!std::filesystem::is_regular_file(zone)) GTEST_SKIP() << "no zone data for " << zone;
  std::ifstream file(zone, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  testing::ScratchFolder folder;
  const std::string cut = folder.PathOf("cut");
  for (std::size_t length = 0; length < whole.size(); ++length) {
    std::ofstream(cut, std::ios::binary | std::ios::trunc)
        .write(whole.data(), static_cast<std::streamsize>(length));
    HostError error;
    EXPECT_FALSE(TakesZoneFile(cut, error)) << "cut to " << length << " of " << whole.size();
    EXPECT_EQ(error.code, kDosGeneralFailure) << length;
    EXPECT_EQ(error.cause, 0) << length;
  }
}

}  // namespace
}  // namespace quorvane
