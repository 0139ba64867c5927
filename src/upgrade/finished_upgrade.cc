#include "upgrade/finished_upgrade.h"

#include <algorithm>

namespace quorvane {

DataBesideBackup JudgeDataBesideBackup(const ChpRecordV12& backup, std::span<const std::byte> data,
                                       std::uint32_t data_length) {
  if (data_length > kChpRecordV14Size || data.size() != data_length) {
    return DataBesideBackup::kOther;
  }
  // The stamp is the one number a conversion adds; where the file holds only part of it, the
  // part it holds is compared with itself.
  const Field stamp = ChpRecordV14Layout::kConversionDay;
  const auto byte_of_stamp = [&](std::size_t index) {
    return stamp.offset + index < data.size()
               ? std::to_integer<unsigned>(data[stamp.offset + index])
               : 0u;
  };
  const auto day = static_cast<ConversionDay>(byte_of_stamp(0) | byte_of_stamp(1) << 8);
  const ChpRecordV14 conversion = ConvertRecord(backup, day);
  if (!std::equal(data.begin(), data.end(), conversion.begin())) return DataBesideBackup::kOther;
  return data.size() == kChpRecordV14Size ? DataBesideBackup::kUpgrade
                                          : DataBesideBackup::kUnfinished;
}

}  // namespace quorvane
