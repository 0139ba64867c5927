/*
 * Checks how JudgeDataBesideBackup classes a data file found next to a backup: as the finished
 * upgrade, an unfinished one or something else. The expected file is made from random backup bytes
 * by Converted, then cut short, altered or lengthened. The two helpers turn byte vectors into the
 * record, bytes and size that the function takes.
 */
#include "upgrade/finished_upgrade.h"

#include <gtest/gtest.h>

#include <vector>

#include "converted_record.h"
#include "scratch_folder.h"

namespace quorvane {
namespace {

using testing::Converted;
using testing::RandomBytes;

// The record has a fixed size: shorter input leaves zeroes after its end and longer input is cut.
// 200 bytes fill the first 200 places and the rest stays zero.
ChpRecordV12 RecordOf(const std::vector<std::byte>& bytes) {
  ChpRecordV12 record{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), record.size()), record.begin());
  return record;
}

// Here the bytes given and the file size always agree. Tests that need them to differ, or that
// reuse one backup record, call the judging function directly.
DataBesideBackup Judge(const std::vector<std::byte>& backup, const std::vector<std::byte>& data) {
  return JudgeDataBesideBackup(RecordOf(backup), data, static_cast<std::uint32_t>(data.size()));
}

const std::vector<std::byte> kBackup = RandomBytes(1380, 91);

TEST(FinishedUpgrade, TheWholeConversionUnderAnyStampIsTheUpgrade) {
  // The days include zero, a negative one and the lowest 16-bit value, so no stamp is treated as
  // invalid.
  for (const ConversionDay day : {ConversionDay{0}, ConversionDay{1}, ConversionDay{12345},
                                  ConversionDay{-32768}, ConversionDay{-1}}) {
    EXPECT_EQ(Judge(kBackup, Converted(kBackup, day)), DataBesideBackup::kUpgrade) << day;
  }
}

TEST(FinishedUpgrade, EveryStartOfTheConversionIsUnfinished) {
  const std::vector<std::byte> conversion = Converted(kBackup, 7777);
  // Length 0 is included, so an empty file counts as unfinished. The full length is left out,
  // since that is the finished upgrade.
  for (std::size_t length = 0; length < kChpRecordV14Size; ++length) {
    const std::vector<std::byte> start(conversion.begin(),
                                       conversion.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_EQ(Judge(kBackup, start), DataBesideBackup::kUnfinished) << length;
  }
}

TEST(FinishedUpgrade, AnyOtherByteAnywhereIsNotTheUpgrade) {
  const std::vector<std::byte> conversion = Converted(kBackup, 7777);
  const ChpRecordV12 backup = RecordOf(kBackup);
  for (std::size_t offset = 0; offset < kChpRecordV14Size; ++offset) {
    // The stamp's own bytes are whatever day the file carries; every other byte counts.
    if (offset == 98 || offset == 99) continue;
    std::vector<std::byte> changed = conversion;
    // Flipping a bit changes the byte whatever its random value is; storing a fixed value might
    // not.
    changed[offset] ^= std::byte{0x40};
    EXPECT_EQ(JudgeDataBesideBackup(backup, changed, kChpRecordV14Size), DataBesideBackup::kOther)
        << offset;
    // Now the file ends with the changed byte. A short file is unfinished only while all its bytes
    // match, so one wrong byte at the end is enough to make it something else.
    changed.resize(offset + 1);
    EXPECT_EQ(Judge(kBackup, changed), DataBesideBackup::kOther) << offset;
  }
}

TEST(FinishedUpgrade, ALongerFileOrAVersion12FileIsNotTheUpgrade) {
  std::vector<std::byte> longer = Converted(kBackup, 7777);
  longer.push_back(std::byte{0});
  // The bytes handed over match the conversion exactly; only the file size, one byte larger, tells
  // that there is more.
  EXPECT_EQ(JudgeDataBesideBackup(RecordOf(kBackup), std::span(longer).first(kChpRecordV14Size),
                                  static_cast<std::uint32_t>(longer.size())),
            DataBesideBackup::kOther);
  EXPECT_EQ(Judge(kBackup, kBackup), DataBesideBackup::kOther);
  EXPECT_EQ(Judge(kBackup, RandomBytes(1380, 92)), DataBesideBackup::kOther);
}

TEST(FinishedUpgrade, AShortBackupConvertsWithZeroesAfterItsEnd) {
  const std::vector<std::byte> short_backup(kBackup.begin(), kBackup.begin() + 200);
  EXPECT_EQ(Judge(short_backup, Converted(short_backup, 3)), DataBesideBackup::kUpgrade);
  // The same data fails against the full backup, whose bytes after the first 200 are not the
  // zeroes it was converted from.
  EXPECT_EQ(Judge(kBackup, Converted(short_backup, 3)), DataBesideBackup::kOther);
}

}  // namespace
}  // namespace quorvane
