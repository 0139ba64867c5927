// The local time zone, read once, before the folder starts to change, and kept.
//
// The zone's file can make a read wait for ever (a FIFO, a hung mount) or fail (no descriptor
// left, no such zone, a damaged file), and where it fails the C library converts by UTC without
// a word. So the file is opened without waiting, read whole, and taken only where it is a
// regular time zone file that holds all that its headers announce; local times are reckoned
// from those bytes, and the C library never reads the zone.
#pragma once

#include <cstdint>
#include <span>

#include "host/host_types.h"
#include "host/linux/zone_file.h"
#include "host/linux/zone_rule.h"
#include "host/system_clock.h"

namespace quorvane {

class LocalTimeZone {
 public:
  // The zone's file is read into `file_area`, of ZoneFile::kLargestFile bytes, which outlives
  // this: an area of zeroed memory that costs the binary nothing and a run only the pages the
  // file fills.
  constexpr explicit LocalTimeZone(std::span<unsigned char, ZoneFile::kLargestFile> file_area)
      : file_area_(file_area) {}

  // Loads the zone that TZ names, or /etc/localtime's without TZ, until a call succeeds; later
  // calls read nothing. Fails, naming the file in
  // `zone_file`, where that file cannot be read (the errno as cause), or is not a whole regular
  // time zone file (cause 0), and TZ holds no rule of its own to fall back on. An empty TZ, and
  // no TZ and no /etc/localtime, are UTC, as the C library has them.
  HostError Load(FoundName& zone_file);

  // The local date and time at `utc` seconds after 1970-01-01 00:00 UTC.
  void ToLocal(std::int64_t utc, CalendarDate& date, ClockTime& time) const;

 private:
  HostError Read(FoundName& zone_file);

  enum class Source { kUtc, kRule, kFile };
  std::span<unsigned char, ZoneFile::kLargestFile> file_area_;
  bool loaded_ = false;
  Source source_ = Source::kUtc;
  ZoneRule rule_;
  ZoneFile file_;
};

}  // namespace quorvane
