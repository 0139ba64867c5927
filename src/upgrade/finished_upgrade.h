// Whether a data file beside a backup is what an upgrade of that backup writes.
//
// An upgrade renames the version 1.2 file to the backup, then writes its version 1.4 record, in
// one write, to a new data file. So a finished upgrade leaves a data file of exactly one version
// 1.4 record that is the conversion of the backup's first record under the stamp it carries,
// and one cut short before its end leaves a shorter start of that conversion (an empty file
// often). Nothing else is taken for either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "upgrade/chp_record.h"

namespace quorvane {

enum class DataBesideBackup : std::uint8_t {
  kUpgrade,     // the backup's conversion, whole
  kUnfinished,  // shorter than a version 1.4 record, and the start of the backup's conversion
  kOther,       // not written by an upgrade of this backup
};

// `backup` is the backup's first record as an upgrade reads it (zero where the file ends
// before it); `data` holds the data file's bytes from its start, at most one version 1.4 record,
// and `data_length` is the data file's whole length.
DataBesideBackup JudgeDataBesideBackup(const ChpRecordV12& backup, std::span<const std::byte> data,
                                       std::uint32_t data_length);

}  // namespace quorvane
