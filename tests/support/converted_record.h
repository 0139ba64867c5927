// The bytes an upgrade must write for a version 1.2 data file, from the conversion itself.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "upgrade/chp_record.h"
#include "upgrade/conversion_day.h"

namespace quorvane::testing {

// `data` is taken as a version 1.2 record: cut to its length, or filled up with zeros.
inline std::vector<std::byte> Converted(const std::vector<std::byte>& data, ConversionDay day) {
  ChpRecordV12 record{};
  std::copy_n(data.begin(), std::min(data.size(), record.size()), record.begin());
  const ChpRecordV14 converted = ConvertRecord(record, day);
  return {converted.begin(), converted.end()};
}

}  // namespace quorvane::testing
