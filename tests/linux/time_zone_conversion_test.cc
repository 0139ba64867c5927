// The local time reckoned from the zone's bytes is the C library's, second for second: for every
// zone file the system has, for zone files it could have, and for rules that TZ spells itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/linux/time_zone.h"
#include "scratch_folder.h"

namespace quorvane {
namespace {

constexpr char kZoneFolder[] = "/usr/share/zoneinfo";
constexpr std::int64_t kDay = 86400;

std::int64_t NewYear(int year) {
  std::tm civil{};
  civil.tm_year = year - 1900;
  civil.tm_mday = 1;
  return ::timegm(&civil);
}

// Sets TZ (and TZDIR) for the C library and for the zone under test alike.
class ZoneUnderTest {
 public:
  ZoneUnderTest(const std::string& tz, const std::string& folder) {
    ::setenv("TZ", tz.c_str(), 1);
    ::setenv("TZDIR", folder.c_str(), 1);
    ::tzset();
    error_ = zone_.Load(zone_file_);
  }
  ~ZoneUnderTest() {
    ::unsetenv("TZ");
    ::unsetenv("TZDIR");
    ::tzset();
  }
  ZoneUnderTest(const ZoneUnderTest&) = delete;
  ZoneUnderTest& operator=(const ZoneUnderTest&) = delete;

  HostError Error() const { return error_; }

  // Both readings of `utc`: the C library's offset and the zone's, as seconds from UTC, and
  // whether the whole local date and time agree. Leap seconds make the offset of a zone that
  // counts them a few seconds less than its type's.
  struct Reading {
    long library_offset;
    long zone_offset;
    bool same;
  };
  Reading Read(std::int64_t utc, std::string& words) const {
    const std::time_t when = utc;
    std::tm library{};
    if (::localtime_r(&when, &library) == nullptr) return {0, 0, false};
    CalendarDate date{};
    ClockTime time{};
    zone_.ToLocal(utc, date, time);
    std::tm zone{};
    zone.tm_year = date.year - 1900;
    zone.tm_mon = date.month - 1;
    zone.tm_mday = date.day;
    zone.tm_hour = time.hour;
    zone.tm_min = time.minute;
    zone.tm_sec = time.second;
    const bool same = library.tm_year == zone.tm_year && library.tm_mon == zone.tm_mon &&
                      library.tm_mday == zone.tm_mday && library.tm_hour == zone.tm_hour &&
                      library.tm_min == zone.tm_min && library.tm_sec == zone.tm_sec;
    if (!same) {
      std::ostringstream text;
      text << "at " << utc << " the C library says " << library.tm_year + 1900 << "-"
           << library.tm_mon + 1 << "-" << library.tm_mday << " " << library.tm_hour << ":"
           << library.tm_min << ":" << library.tm_sec << ", the zone " << date.year << "-"
           << date.month << "-" << date.day << " " << time.hour << ":" << time.minute << ":"
           << time.second;
      words = text.str();
    }
    return {library.tm_gmtoff, static_cast<long>(::timegm(&zone) - utc), same};
  }

  // Every instant of `instants`, and each second around every change of either offset found
  // between two that follow each other; the count of disagreements, the first one in `words`.
  int Disagreements(std::vector<std::int64_t> instants, std::string& words) const {
    std::sort(instants.begin(), instants.end());
    int count = 0;
    const auto note = [&](const Reading& reading, const std::string& said) {
      if (reading.same) return;
      if (count++ == 0) words = said;
    };
    std::string said;
    Reading last = Read(instants.front(), said);
    note(last, said);
    for (std::size_t index = 1; index < instants.size(); ++index) {
      const Reading reading = Read(instants[index], said);
      note(reading, said);
      for (const bool library : {true, false}) {
        const auto offset = [&](const Reading& r) {
          return library ? r.library_offset : r.zone_offset;
        };
        if (offset(reading) == offset(last)) continue;
        // The first second of the new offset.
        std::int64_t before = instants[index - 1];
        std::int64_t after = instants[index];
        while (after - before > 1) {
          const std::int64_t middle = before + (after - before) / 2;
          std::string ignored;
          (offset(Read(middle, ignored)) == offset(last) ? before : after) = middle;
        }
        for (const std::int64_t near : {after - 1, after, after + 1}) {
          const Reading around = Read(near, said);
          note(around, said);
        }
      }
      last = reading;
    }
    return count;
  }

 private:
  std::array<unsigned char, ZoneFile::kLargestFile> area_{};
  LocalTimeZone zone_{area_};
  FoundName zone_file_;
  HostError error_;
};

// Every few hours of each year in `years`.
void AddYears(std::vector<std::int64_t>& instants, std::initializer_list<int> years,
              std::int64_t step) {
  for (const int year : years) {
    for (std::int64_t at = NewYear(year) - kDay; at <= NewYear(year + 1) + kDay; at += step) {
      instants.push_back(at);
    }
  }
}

int ThisYear() {
  const std::time_t now = std::time(nullptr);
  std::tm civil{};
  ::gmtime_r(&now, &civil);
  return civil.tm_year + 1900;
}

// The instants where the file's table says something changes: each transition and each leap
// second, from the table the C library reads (the 64-bit one from version 2 on).
std::vector<std::int64_t> TableInstants(const std::string& bytes) {
  const auto number = [&](std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
      value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return width == 4 ? std::int64_t{static_cast<std::int32_t>(value)}
                      : static_cast<std::int64_t>(value);
  };
  std::size_t header = 0;
  std::size_t width = 4;
  const auto data_length = [&](std::size_t at, std::int64_t time_bytes) {
    return number(at + 32, 4) * (time_bytes + 1) + number(at + 36, 4) * 6 + number(at + 40, 4) +
           number(at + 28, 4) * (time_bytes + 4) + number(at + 24, 4) + number(at + 20, 4);
  };
  if (bytes[4] != '\0') {
    header = 44 + static_cast<std::size_t>(data_length(0, 4));
    width = 8;
  }
  std::vector<std::int64_t> instants;
  const auto transitions = static_cast<std::size_t>(number(header + 32, 4));
  for (std::size_t i = 0; i < transitions; ++i)
    instants.push_back(number(header + 44 + i * width, width));
  const std::size_t leaps_at = header + 44 + transitions * (width + 1) +
                               static_cast<std::size_t>(number(header + 36, 4)) * 6 +
                               static_cast<std::size_t>(number(header + 40, 4));
  for (std::size_t i = 0; i < static_cast<std::size_t>(number(header + 28, 4)); ++i) {
    instants.push_back(number(leaps_at + i * (width + 4), width));
  }
  return instants;
}

// The instants that matter to a zone: around each entry of its table, the changes of this year
// and of the years after the table, where only the footer's rule speaks, and the far past.
std::vector<std::int64_t> InstantsOf(const std::string& bytes) {
  std::vector<std::int64_t> instants;
  for (const std::int64_t at : TableInstants(bytes)) {
    for (const std::int64_t near : {at - 1, at, at + 1}) instants.push_back(near);
  }
  AddYears(instants, {ThisYear(), 2037, 2038, 2039, 2100, 2400}, kDay / 2);
  for (const int year : {1000, 1800, 1901, 1970}) instants.push_back(NewYear(year) + kDay / 2);
  instants.push_back(std::time(nullptr));
  return instants;
}

// TZ naming the file at `path`. Appended piece by piece: g++ 12 warns (-Wrestrict) of a literal
// joined to a temporary.
std::string NamingFile(const std::string& path) { return std::string(":").append(path); }

std::string Contents(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(ZoneConversion, EveryInstalledZoneFileGivesTheCLibrarysLocalTime) {
  if (!std::filesystem::is_directory(kZoneFolder)) GTEST_SKIP() << "no zone data installed";
  std::set<std::pair<dev_t, ino_t>> seen;
  int zones = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kZoneFolder)) {
    struct stat status {};
    if (!entry.is_regular_file() || ::stat(entry.path().c_str(), &status) != 0 ||
        !seen.insert({status.st_dev, status.st_ino}).second) {
      continue;
    }
    const std::string bytes = Contents(entry.path());
    if (!bytes.starts_with("TZif")) continue;
    const ZoneUnderTest zone(NamingFile(entry.path()), kZoneFolder);
    ASSERT_FALSE(zone.Error()) << entry.path();
    std::string words;
    EXPECT_EQ(zone.Disagreements(InstantsOf(bytes), words), 0) << entry.path() << " " << words;
    ++zones;
  }
  EXPECT_GT(zones, 300) << "fewer zone files than a system with zone data has";
}

// A time zone file built from its parts: every type of standard time unless `daylight` marks
// it, and `version` '\0' for one that ends after the 32-bit table.
std::string ZoneFileOf(char version, const std::vector<std::int64_t>& transitions,
                       const std::vector<std::uint8_t>& transition_types,
                       const std::vector<std::pair<std::int32_t, bool>>& types,
                       const std::vector<std::pair<std::int64_t, std::int32_t>>& leaps,
                       const std::string& footer) {
  const auto put = [](std::string& out, std::uint64_t value, std::size_t width) {
    for (std::size_t i = width; i-- > 0;) out += static_cast<char>(value >> (8 * i) & 0xff);
  };
  const auto block = [&](std::size_t width) {
    std::string out = "TZif";
    out += version;
    out += std::string(15, '\0');
    for (const std::size_t count : {std::size_t{0}, std::size_t{0}, leaps.size(),
                                    transitions.size(), types.size(), std::size_t{4}}) {
      put(out, count, 4);
    }
    for (const std::int64_t at : transitions) put(out, static_cast<std::uint64_t>(at), width);
    for (const std::uint8_t type : transition_types) out += static_cast<char>(type);
    for (const auto& [offset, daylight] : types) {
      put(out, static_cast<std::uint32_t>(offset), 4);
      out += static_cast<char>(daylight);
      out += '\0';
    }
    out += std::string("ABC", 4);
    for (const auto& [at, correction] : leaps) {
      put(out, static_cast<std::uint64_t>(at), width);
      put(out, static_cast<std::uint32_t>(correction), 4);
    }
    return out;
  };
  if (version == '\0') return block(4);
  return block(4) + block(8) + "\n" + footer + "\n";
}

TEST(ZoneConversion, ZoneFilesOfEveryShapeGiveTheCLibrarysLocalTime) {
  testing::ScratchFolder zones;
  const std::int64_t march = NewYear(2027) + 70 * kDay;
  const std::int64_t october = NewYear(2027) + 290 * kDay;
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"version 1, no footer",
       ZoneFileOf('\0', {march, october}, {1, 0}, {{3600, false}, {7200, true}}, {}, "")},
      {"version 1 past its table keeps the last type",
       ZoneFileOf('\0', {march}, {1}, {{3600, false}, {7200, true}}, {}, "")},
      {"no transitions and a rule: the first type of standard time",
       ZoneFileOf('2', {}, {}, {{7200, true}, {-3600, false}}, {},
                  "<-01>1<+00>,M3.5.0/0,M10.5.0/1")},
      {"every type daylight saving time: the first",
       ZoneFileOf('2', {march}, {1}, {{7200, true}, {10800, true}}, {}, "")},
      {"an empty footer keeps the last type",
       ZoneFileOf('3', {march, october}, {1, 0}, {{-18000, false}, {-14400, true}}, {}, "")},
      {"a rule after the table",
       ZoneFileOf('4', {march, october}, {1, 0}, {{-18000, false}, {-14400, true}}, {},
                  "EST5EDT,M3.2.0,M11.1.0")},
      {"leap seconds, inserted and left out",
       ZoneFileOf('2', {march}, {0}, {{3600, false}},
                  {{march - kDay, 1}, {october, 2}, {october + 30 * kDay, 1}}, "CET-1")},
  };
  for (const Case& c : cases) {
    zones.Write("zone", std::vector<std::byte>(
                            reinterpret_cast<const std::byte*>(c.bytes.data()),
                            reinterpret_cast<const std::byte*>(c.bytes.data()) + c.bytes.size()));
    const ZoneUnderTest zone(NamingFile(zones.PathOf("zone")), zones.Path());
    ASSERT_FALSE(zone.Error()) << c.what;
    std::vector<std::int64_t> instants = InstantsOf(c.bytes);
    AddYears(instants, {2026, 2027, 2028}, kDay / 2);
    std::string words;
    EXPECT_EQ(zone.Disagreements(instants, words), 0) << c.what << " " << words;
  }
}

// Rules TZ spells itself, with no zone file of that name (TZDIR is empty), in the forms that
// matter: each way to name a day, offsets west and east, of half and three quarter hours, the
// south where daylight saving time spans the new year, and changes at times before midnight
// or past it, from 1970 to 2400.
TEST(ZoneConversion, EveryFormOfARuleGivesTheCLibrarysLocalTime) {
  testing::ScratchFolder no_zones;
  for (const char* rule : {
           "UTC0",
           "<+14>-14",
           "<-12>12",
           "<-03>3",
           "IST-5:30",
           "<+0545>-5:45",
           "<-0930>9:30",
           "ABC25",
           "ABC-24:59:59DEF-25:60:60",
           "EST5EDT",
           "ABC5DEF4",
           "ABC+5DEF+4:30:15,M3.2.0/2:30:45,M11.1.0/1:59:59",
           "EST5EDT,M3.2.0,M11.1.0",
           "CET-1CEST,M3.5.0,M10.5.0/3",
           "GMT0BST,M3.5.0/1,M10.5.0",
           "AEST-10AEDT,M10.1.0,M4.1.0/3",
           "NZST-12NZDT,M9.5.0,M4.1.0/3",
           "<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45",
           "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",
           "<-04>4<-03>,M9.1.6/24,M4.1.6/24",
           "IST-2IDT,M3.4.4/26,M10.5.0",
           "<-02>2<-01>,M3.5.0/-1,M10.5.0/0",
           "ABC3DEF,M1.1.0/-30,M12.5.6/167",
           "ABC5DEF,M2.5.0,M2.5.6",
           "ABC5DEF,J60,J300",
           "ABC5DEF,J1/0,J365/25",
           "ABC5DEF,59,299",
           "ABC5DEF,0/0,365/23",
           "ABC-3DEF,M10.5.0,M3.5.0",
           "ABC5DEF,M3.2.0",
           "UTC",
           "",
       }) {
    const ZoneUnderTest zone(rule, no_zones.Path());
    ASSERT_FALSE(zone.Error()) << rule;
    // From 1970 on: the C library places each change of an earlier year in 1970.
    std::vector<std::int64_t> instants;
    for (std::int64_t at = NewYear(1970); at < NewYear(2041); at += kDay) instants.push_back(at);
    AddYears(instants, {2100, 2400}, kDay);
    std::string words;
    EXPECT_EQ(zone.Disagreements(instants, words), 0) << rule << " " << words;
  }
}

}  // namespace
}  // namespace quorvane
