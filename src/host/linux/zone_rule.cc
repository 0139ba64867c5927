#include "host/linux/zone_rule.h"

#include <algorithm>

#include "host/linux/civil_time.h"

namespace quorvane {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Reads what stands at the front of `text` and takes it off; false, leaving `text` as it may,
// where something else stands there.
class RuleReader {
 public:
  explicit RuleReader(std::string_view text) : text_(text) {}

  bool AtEnd() const { return text_.empty(); }
  bool Take(char c) {
    if (text_.empty() || text_.front() != c) return false;
    text_.remove_prefix(1);
    return true;
  }
  char Next() const { return text_.empty() ? '\0' : text_.front(); }

  // A name of at least three letters, or of at least three letters, digits and signs in <>.
  bool TakeName() {
    const bool quoted = Take('<');
    std::size_t length = 0;
    while (length < text_.size() &&
           (IsLetter(text_[length]) ||
            (quoted && (IsDigit(text_[length]) || text_[length] == '+' || text_[length] == '-')))) {
      ++length;
    }
    text_.remove_prefix(length);
    return length >= 3 && (!quoted || Take('>'));
  }

  bool TakeNumber(int& number) {
    if (!IsDigit(Next())) return false;
    number = 0;
    while (IsDigit(Next())) {
      // Kept from growing past what any part of a rule can mean.
      number = std::min(number * 10 + (text_.front() - '0'), 1'000'000);
      text_.remove_prefix(1);
    }
    return true;
  }

  // hh[:mm[:ss]], each part as the C library limits it when `limited`; false with no hours.
  bool TakeClock(std::int32_t& seconds, bool limited) {
    int hours = 0;
    int minutes = 0;
    int rest = 0;
    if (!TakeNumber(hours)) return false;
    if (Next() == ':' && text_.size() > 1 && IsDigit(text_[1])) {
      Take(':');
      TakeNumber(minutes);
      if (Next() == ':' && text_.size() > 1 && IsDigit(text_[1])) {
        Take(':');
        TakeNumber(rest);
      }
    }
    if (limited) {
      hours = std::min(hours, 24);
      minutes = std::min(minutes, 59);
      rest = std::min(rest, 59);
    }
    seconds = hours * 3600 + minutes * 60 + rest;
    return true;
  }

  // An offset as TZ writes it, hours west of UTC, turned into seconds east. An offset is
  // optional where `east` holds a default.
  bool TakeOffset(std::int32_t& east, bool required) {
    if (required && Next() != '+' && Next() != '-' && !IsDigit(Next())) return false;
    const bool west = !Take('-');
    if (west) Take('+');
    std::int32_t seconds = 0;
    if (!TakeClock(seconds, true)) return !required;
    east = west ? -seconds : seconds;
    return true;
  }

  // ,Jn / ,n / ,Mm.w.d, then /time; an empty change takes `fallback`'s day.
  bool TakeChange(ZoneRule::Change& change, const ZoneRule::Change& fallback) {
    Take(',');
    using Day = ZoneRule::Change::Day;
    if (Take('J')) {
      change.form = Day::kJulian;
      if (!TakeNumber(change.day) || change.day < 1 || change.day > 365) return false;
    } else if (IsDigit(Next())) {
      change.form = Day::kZeroBased;
      if (!TakeNumber(change.day) || change.day > 365) return false;
    } else if (Take('M')) {
      change.form = Day::kMonthWeek;
      if (!TakeNumber(change.month) || !Take('.') || !TakeNumber(change.week) || !Take('.') ||
          !TakeNumber(change.day) || change.month < 1 || change.month > 12 || change.week < 1 ||
          change.week > 5 || change.day > 6) {
        return false;
      }
    } else if (AtEnd()) {
      change = fallback;
    } else {
      return false;
    }
    if (!Take('/')) return AtEnd() || Next() == ',';
    const bool negative = Take('-');
    if (!TakeClock(change.time, false)) return false;
    if (negative) change.time = -change.time;
    return true;
  }

 private:
  std::string_view text_;
};

// The first second, in UTC, of the day of `change` in `year`.
std::int64_t DayOfChange(const ZoneRule::Change& change, std::int64_t year) {
  const std::int64_t new_year = DaysFromCivil({year, 1, 1});
  using Day = ZoneRule::Change::Day;
  switch (change.form) {
    case Day::kJulian:
      return new_year + change.day - 1 + (change.day >= 60 && IsLeapYear(year) ? 1 : 0);
    case Day::kZeroBased:
      return new_year + change.day;
    case Day::kMonthWeek:
      break;
  }
  const std::int64_t first = DaysFromCivil({year, change.month, 1});
  int day = (change.day - WeekdayOf(first) + 7) % 7 + 7 * (change.week - 1);
  while (day >= DaysInMonth(year, change.month)) day -= 7;
  return first + day;
}

}  // namespace

bool ParseZoneRule(std::string_view text, ZoneRule& rule) {
  RuleReader reader(text);
  rule = {};
  if (!reader.TakeName() || !reader.TakeOffset(rule.standard_offset, true)) return false;
  if (reader.AtEnd()) return true;
  rule.keeps_daylight_time = true;
  rule.daylight_offset = rule.standard_offset + 3600;
  if (!reader.TakeName() || !reader.TakeOffset(rule.daylight_offset, false)) return false;
  const ZoneRule::Change march{ZoneRule::Change::Day::kMonthWeek, 0, 3, 2};
  const ZoneRule::Change november{ZoneRule::Change::Day::kMonthWeek, 0, 11, 1};
  return reader.TakeChange(rule.daylight_start, march) &&
         reader.TakeChange(rule.daylight_end, november) && reader.AtEnd();
}

std::int32_t OffsetAt(const ZoneRule& rule, std::int64_t utc) {
  if (!rule.keeps_daylight_time) return rule.standard_offset;
  const std::int64_t year = CivilFromDays(DayOfSecond(utc)).year;
  const std::int64_t start = DayOfChange(rule.daylight_start, year) * kSecondsPerDay +
                             rule.daylight_start.time - rule.standard_offset;
  const std::int64_t end = DayOfChange(rule.daylight_end, year) * kSecondsPerDay +
                           rule.daylight_end.time - rule.daylight_offset;
  // South of the equator daylight saving time spans the new year.
  const bool daylight = start > end ? utc < end || utc >= start : utc >= start && utc < end;
  return daylight ? rule.daylight_offset : rule.standard_offset;
}

}  // namespace quorvane
