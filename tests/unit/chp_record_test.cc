/*
 * Checks how ConvertRecord turns a v1.2 record into a v1.4 one, and how CopyFixedText fits text
 * into a field. The expected layout keeps bytes 0 to 97, puts the conversion day in bytes 98 and
 * 99, moves everything after that up by two, and zeroes slot zero of the three slot blocks. One
 * test compares random records with ExpectedConversion, which states this rule as a whole; the
 * others pin parts of it with chosen bytes and literal offsets, without using that helper.
 */
#include "upgrade/chp_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace quorvane {
namespace {

// The conversion stated byte by byte, independently of the field tables.
ChpRecordV14 ExpectedConversion(const ChpRecordV12& in, ConversionDay day) {
  ChpRecordV14 out{};
  // Made unsigned before it is split, which gives the two's complement pattern: -1 becomes 0xFFFF,
  // and -32768 becomes 0x8000, stored as 00 80.
  const auto pattern = static_cast<std::uint16_t>(day);
  for (std::size_t j = 0; j < out.size(); ++j) {
    // Slot zero of each block at its new place: a 2-byte word, a 30-byte text and an 8-byte
    // number. This has to be decided before the shift by two, which would otherwise copy old bytes
    // 98-99, 162-191 and 1122-1129 here.
    const bool dropped_slot =
        (j >= 100 && j <= 101) || (j >= 164 && j <= 193) || (j >= 1124 && j <= 1131);
    if (j < 98) {
      out[j] = in[j];
    } else if (j == 98) {
      out[j] = std::byte(pattern & 0xFF);
    } else if (j == 99) {
      out[j] = std::byte(pattern >> 8);
    } else if (dropped_slot) {
      out[j] = std::byte{0};
    } else {
      out[j] = in[j - 2];
    }
  }
  return out;
}

ChpRecordV12 RandomRecord(std::mt19937& random) {
  ChpRecordV12 record{};
  // Drawn as int, because the standard does not allow this distribution over byte-sized types.
  std::uniform_int_distribution<int> byte(0, 255);
  for (std::byte& b : record) b = std::byte(byte(random));
  return record;
}

TEST(ConvertRecord, FollowsTheByteRuleForRandomImagesAndDays) {
  // The fixed seed repeats the same rounds on each run. Records and days draw from this one
  // generator, so an added draw changes all that follow.
  std::mt19937 random(1994);
  std::uniform_int_distribution<int> day(-32768, 32767);
  for (int round = 0; round < 2000; ++round) {
    const ChpRecordV12 record = RandomRecord(random);
    const auto stamp = static_cast<ConversionDay>(day(random));
    ASSERT_EQ(ConvertRecord(record, stamp), ExpectedConversion(record, stamp)) << "round " << round;
  }
}

TEST(ConvertRecord, LeavesZeroOnlyInSlotZeroWhenTheImageHasNoZeroByte) {
  ChpRecordV12 record{};
  // The values run from 1 to 255 and start again: i = 254 gives 255 and i = 255 gives 1. The day
  // 0x0101 has no zero byte either, so a zero in the result was put there by the conversion.
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = std::byte(1 + i % 255);
  const ChpRecordV14 converted = ConvertRecord(record, 0x0101);
  std::vector<std::size_t> zeros;
  for (std::size_t j = 0; j < converted.size(); ++j) {
    if (converted[j] == std::byte{0}) zeros.push_back(j);
  }
  std::vector<std::size_t> expected = {100, 101};
  for (std::size_t j = 164; j <= 193; ++j) expected.push_back(j);
  for (std::size_t j = 1124; j <= 1131; ++j) expected.push_back(j);
  EXPECT_EQ(zeros, expected);
}

TEST(ConvertRecord, StoresTheDayLowByteFirstInTwosComplement) {
  const ChpRecordV12 record{};
  struct Case {
    ConversionDay day;
    std::byte low, high;
  };
  for (const Case c :
       {Case{0x1234, std::byte{0x34}, std::byte{0x12}}, Case{-1, std::byte{0xFF}, std::byte{0xFF}},
        Case{-32768, std::byte{0x00}, std::byte{0x80}},
        Case{32767, std::byte{0xFF}, std::byte{0x7F}}}) {
    const ChpRecordV14 converted = ConvertRecord(record, c.day);
    EXPECT_EQ(converted[98], c.low) << c.day;
    EXPECT_EQ(converted[99], c.high) << c.day;
  }
}

TEST(ConvertRecord, MovesTheLastSlotOfEachBlockToTheEndOfItsNewBlock) {
  ChpRecordV12 record{};
  const auto mark = [&](std::size_t from, std::size_t to, int value) {
    for (std::size_t i = from; i <= to; ++i) record[i] = std::byte(value);
  };
  // Each block has 32 slots, so its last one starts 31 slot sizes in: 98 + 31 * 2 = 160, 162 + 31
  // * 30 = 1092 and 1122 + 31 * 8 = 1370. Four different values also reveal a block that lands in
  // another's place.
  mark(160, 161, 0xA1);    // SlotWords[31]
  mark(1092, 1121, 0xB2);  // SlotTexts[31]
  mark(1370, 1377, 0xC3);  // SlotNumbers[31]
  mark(1378, 1379, 0xD4);  // TailWord
  const ChpRecordV14 converted = ConvertRecord(record, 0);
  const auto all = [&](std::size_t from, std::size_t to, int value) {
    return std::all_of(converted.begin() + static_cast<std::ptrdiff_t>(from),
                       converted.begin() + static_cast<std::ptrdiff_t>(to + 1),
                       [&](std::byte b) { return b == std::byte(value); });
  };
  EXPECT_TRUE(all(162, 163, 0xA1));
  EXPECT_TRUE(all(1094, 1123, 0xB2));
  EXPECT_TRUE(all(1372, 1379, 0xC3));
  EXPECT_TRUE(all(1380, 1381, 0xD4));
}

TEST(ConvertRecord, DropsWhateverSlotZeroHeld) {
  ChpRecordV12 record{};
  // The rest of the record is zero, so a nonzero byte from 100 on can only have leaked out of slot
  // zero.
  std::fill(record.begin() + 98, record.begin() + 100, std::byte{0x11});
  std::fill(record.begin() + 162, record.begin() + 192, std::byte{0x22});
  std::fill(record.begin() + 1122, record.begin() + 1130, std::byte{0x33});
  const ChpRecordV14 converted = ConvertRecord(record, 0);
  EXPECT_TRUE(std::all_of(converted.begin() + 100, converted.end(),
                          [](std::byte b) { return b == std::byte{0}; }));
}

TEST(ConvertRecord, CarriesTextsAndNumbersByteForByte) {
  ChpRecordV12 record{};
  // TextA: zero bytes, trailing spaces and bytes above 127, none of them touched.
  const unsigned char text[30] = {'A', 0, 'b', 0xE9, 0xFF, 0x80, ' ', ' ', ' ', 0};
  std::copy(std::begin(text), std::end(text), reinterpret_cast<unsigned char*>(record.data()));
  // NumberA: a signalling NaN pattern; NumberB: bytes that are no valid number at all.
  const unsigned char number_a[8] = {0x01, 0, 0, 0, 0, 0, 0xF0, 0x7F};
  const unsigned char number_b[8] = {0xDE, 0xAD, 0xBE, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::copy(std::begin(number_a), std::end(number_a),
            reinterpret_cast<unsigned char*>(record.data()) + 30);
  std::copy(std::begin(number_b), std::end(number_b),
            reinterpret_cast<unsigned char*>(record.data()) + 80);
  const ChpRecordV14 converted = ConvertRecord(record, 7);
  // Compared as bytes, since a NaN is unequal even to itself. Passing NumberA through a double
  // could make the NaN quiet, turning its 0xF0 into 0xF8.
  EXPECT_TRUE(std::equal(record.begin(), record.begin() + 98, converted.begin()));
}

TEST(ConvertRecord, ConvertsAShortImageAsFarAsItGoes) {
  // What a 100-byte file leaves in a zeroed image.
  ChpRecordV12 record{};
  std::fill(record.begin(), record.begin() + 100, std::byte{0x5A});
  const ChpRecordV14 converted = ConvertRecord(record, 0x0203);
  // The file's last two bytes, 98 and 99, are slot zero's word, so of the hundred 0x5A bytes just
  // the first 98 survive.
  EXPECT_TRUE(std::all_of(converted.begin(), converted.begin() + 98,
                          [](std::byte b) { return b == std::byte{0x5A}; }));
  EXPECT_EQ(converted[98], std::byte{0x03});
  EXPECT_EQ(converted[99], std::byte{0x02});
  EXPECT_TRUE(std::all_of(converted.begin() + 100, converted.end(),
                          [](std::byte b) { return b == std::byte{0}; }));
}

TEST(CopyFixedText, PadsWithSpacesAndCutsTheSurplus) {
  const std::byte source[3] = {std::byte{'a'}, std::byte{0}, std::byte{'c'}};
  // Starts as zeros, so the two spaces expected at the end must come from the call. The zero byte
  // inside the source is copied like any other and does not end the text.
  std::byte wide[5] = {};
  CopyFixedText(wide, source);
  const std::byte padded[5] = {std::byte{'a'}, std::byte{0}, std::byte{'c'}, std::byte{' '},
                               std::byte{' '}};
  EXPECT_TRUE(std::equal(std::begin(wide), std::end(wide), std::begin(padded)));

  std::byte narrow[2] = {std::byte{'x'}, std::byte{'y'}};
  CopyFixedText(narrow, source);
  EXPECT_EQ(narrow[0], std::byte{'a'});
  EXPECT_EQ(narrow[1], std::byte{0});
}

}  // namespace
}  // namespace quorvane
