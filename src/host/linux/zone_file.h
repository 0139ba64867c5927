// A time zone file (RFC 8536), held as the bytes that were read: its table of transitions, each
// to a local time type (an offset, and whether it is daylight saving time), its leap seconds,
// and from version 2 on the rule for the times after the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "host/linux/zone_rule.h"

namespace quorvane {

// Local time at one instant: the offset from UTC, the leap seconds inserted up to then (taken
// from the count of seconds), and whether the instant is an inserted leap second itself.
struct LocalReckoning {
  std::int32_t offset = 0;
  std::int32_t leap_correction = 0;
  bool leap_second = false;
};

class ZoneFile {
 public:
  // Zone files are a few KiB (the right/ zones, with their leap seconds, stay under 4 KiB): a
  // larger file than this is taken for none, and no more is ever read into memory.
  static constexpr std::size_t kLargestFile = 64 * 1024;

  // Takes `bytes`, which stay where they are for as long as this is used, where they hold all
  // that their headers announce, with a footer that is empty or a rule, and every transition
  // leads to a type there is; else false. The C library would take a file that ends short for
  // UTC without a word.
  bool Take(std::span<const unsigned char> bytes);

  // Local time at `utc` seconds after 1970-01-01 00:00 UTC, as the C library reckons it: before
  // the first transition, or with none, the first type of standard time; after the last, the
  // footer's rule where there is one, else the last transition's type.
  LocalReckoning At(std::int64_t utc) const;

 private:
  std::int64_t TimeAt(std::size_t at) const;
  std::int64_t TransitionTime(std::uint32_t index) const;
  std::int32_t TypeOffset(std::uint32_t type) const;
  bool TypeIsDaylight(std::uint32_t type) const;
  std::uint32_t FirstStandardType() const;

  std::span<const unsigned char> bytes_;
  std::size_t time_bytes_ = 0;  // 4 in version 1's table, 8 from version 2 on
  std::uint32_t transitions_ = 0;
  std::uint32_t types_ = 0;
  std::uint32_t leap_seconds_ = 0;
  std::size_t transition_times_ = 0;  // where each table starts in bytes_
  std::size_t transition_types_ = 0;
  std::size_t type_table_ = 0;
  std::size_t leap_table_ = 0;
  std::optional<ZoneRule> footer_;
};

}  // namespace quorvane
