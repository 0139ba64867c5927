#include "host/linux/zone_file.h"

#include <string_view>

namespace quorvane {
namespace {

// Every time zone file starts so.
constexpr std::string_view kZoneFileMagic = "TZif";
constexpr std::size_t kHeaderLength = 44;
constexpr std::size_t kTypeLength = 6;

std::uint32_t Unsigned32At(std::span<const unsigned char> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
}

std::int32_t Signed32At(std::span<const unsigned char> bytes, std::size_t at) {
  return static_cast<std::int32_t>(Unsigned32At(bytes, at));
}

// What a header announces: its version and the counts of what follows it, in their order in the
// header.
struct ZoneHeader {
  char version = 0;
  std::uint32_t ut_indicators = 0;
  std::uint32_t standard_indicators = 0;
  std::uint32_t leap_seconds = 0;
  std::uint32_t transitions = 0;
  std::uint32_t types = 0;
  std::uint32_t abbreviation_bytes = 0;
};

// The header at `at`, where there is one: every zone has at least one local time type, with its
// abbreviation.
std::optional<ZoneHeader> HeaderAt(std::span<const unsigned char> bytes, std::uint64_t at) {
  if (at + kHeaderLength > bytes.size() ||
      std::string_view(reinterpret_cast<const char*>(bytes.data() + at), kZoneFileMagic.size()) !=
          kZoneFileMagic) {
    return std::nullopt;
  }
  const ZoneHeader header{static_cast<char>(bytes[at + 4]), Unsigned32At(bytes, at + 20),
                          Unsigned32At(bytes, at + 24),     Unsigned32At(bytes, at + 28),
                          Unsigned32At(bytes, at + 32),     Unsigned32At(bytes, at + 36),
                          Unsigned32At(bytes, at + 40)};
  if (header.types == 0 || header.abbreviation_bytes == 0) return std::nullopt;
  return header;
}

// The bytes of the data that `header` announces, whose times take `time_bytes` each.
std::uint64_t DataLength(const ZoneHeader& header, std::uint64_t time_bytes) {
  return std::uint64_t{header.transitions} * (time_bytes + 1) +
         std::uint64_t{header.types} * kTypeLength + header.abbreviation_bytes +
         std::uint64_t{header.leap_seconds} * (time_bytes + 4) + header.standard_indicators +
         header.ut_indicators;
}

}  // namespace

bool ZoneFile::Take(std::span<const unsigned char> bytes) {
  footer_.reset();
  std::optional<ZoneHeader> header = HeaderAt(bytes, 0);
  if (!header) return false;
  std::uint64_t data = kHeaderLength;
  std::uint64_t end = data + DataLength(*header, 4);
  if (end > bytes.size()) return false;
  time_bytes_ = 4;
  if (header->version != '\0') {
    // A second header follows, with data of 64-bit times, and a footer: a rule (or nothing)
    // between two line feeds that ends the file.
    header = HeaderAt(bytes, end);
    if (!header) return false;
    data = end + kHeaderLength;
    end = data + DataLength(*header, 8);
    if (end + 2 > bytes.size() || bytes[end] != '\n' || bytes.back() != '\n') return false;
    const std::string_view rule(reinterpret_cast<const char*>(bytes.data() + end + 1),
                                bytes.size() - end - 2);
    if (!rule.empty()) {
      footer_.emplace();
      if (!ParseZoneRule(rule, *footer_)) return false;
    }
    time_bytes_ = 8;
  }
  transitions_ = header->transitions;
  types_ = header->types;
  leap_seconds_ = header->leap_seconds;
  transition_times_ = data;
  transition_types_ = transition_times_ + transitions_ * time_bytes_;
  type_table_ = transition_types_ + transitions_;
  leap_table_ = type_table_ + types_ * kTypeLength + header->abbreviation_bytes;
  for (std::uint32_t index = 0; index < transitions_; ++index) {
    if (bytes[transition_types_ + index] >= types_) return false;
  }
  bytes_ = bytes;
  return true;
}

LocalReckoning ZoneFile::At(std::int64_t utc) const {
  LocalReckoning reckoning;
  if (transitions_ == 0 || utc < TransitionTime(0)) {
    reckoning.offset = TypeOffset(FirstStandardType());
  } else if (utc >= TransitionTime(transitions_ - 1) && footer_) {
    reckoning.offset = OffsetAt(*footer_, utc);
  } else {
    // The last transition at or before `utc`.
    std::uint32_t low = 0;
    std::uint32_t high = transitions_;
    while (high - low > 1) {
      const std::uint32_t middle = low + (high - low) / 2;
      (TransitionTime(middle) <= utc ? low : high) = middle;
    }
    reckoning.offset = TypeOffset(bytes_[transition_types_ + low]);
  }
  // The last leap second at or before `utc` gives the correction in force.
  const std::size_t leap_length = time_bytes_ + 4;
  for (std::uint32_t index = leap_seconds_; index-- > 0;) {
    const std::size_t at = leap_table_ + index * leap_length;
    const std::int64_t when = TimeAt(at);
    if (when > utc) continue;
    reckoning.leap_correction = Signed32At(bytes_, at + time_bytes_);
    const std::int32_t before = index == 0 ? 0 : Signed32At(bytes_, at - leap_length + time_bytes_);
    reckoning.leap_second = when == utc && reckoning.leap_correction > before;
    break;
  }
  return reckoning;
}

std::int64_t ZoneFile::TimeAt(std::size_t at) const {
  if (time_bytes_ == 4) return Signed32At(bytes_, at);
  return static_cast<std::int64_t>(std::uint64_t{Unsigned32At(bytes_, at)} << 32 |
                                   Unsigned32At(bytes_, at + 4));
}

std::int64_t ZoneFile::TransitionTime(std::uint32_t index) const {
  return TimeAt(transition_times_ + index * time_bytes_);
}

std::int32_t ZoneFile::TypeOffset(std::uint32_t type) const {
  return Signed32At(bytes_, type_table_ + type * kTypeLength);
}

bool ZoneFile::TypeIsDaylight(std::uint32_t type) const {
  return bytes_[type_table_ + type * kTypeLength + 4] != 0;
}

// The first type of standard time, or the first type where every one is daylight saving time.
std::uint32_t ZoneFile::FirstStandardType() const {
  for (std::uint32_t type = 0; type < types_; ++type) {
    if (!TypeIsDaylight(type)) return type;
  }
  return 0;
}

}  // namespace quorvane
