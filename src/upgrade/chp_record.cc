/*
 * A 1380-byte image becomes a 1382-byte one by moving each field from its place in the old layout
 * to its place in the new. The layout tables drive the moves, and the static assertions stop the
 * build if a table has a gap, an overlap or a wrong total. Text goes through CopyFixedText, other
 * fields are copied byte for byte, and only the day stamp is encoded here.
 */
#include "upgrade/chp_record.h"

#include <algorithm>

namespace quorvane {
namespace {

using V12 = ChpRecordV12Layout;
using V14 = ChpRecordV14Layout;

// The layouts are packed: each field starts where the one before it ends.
static_assert(V12::kNumberA.offset == V12::kTextA.End());
static_assert(V12::kShortTextA.offset == V12::kNumberA.End());
static_assert(V12::kMidWord.offset == V12::kShortTextA.End());
static_assert(V12::kTextB.offset == V12::kMidWord.End());
static_assert(V12::kNumberB.offset == V12::kTextB.End());
static_assert(V12::kShortTextB.offset == V12::kNumberB.End());
static_assert(V12::kSlotWords.offset == V12::kShortTextB.End());
static_assert(V12::kSlotTexts.offset == V12::kSlotWords.End());
static_assert(V12::kSlotNumbers.offset == V12::kSlotTexts.End());
static_assert(V12::kTailWord.offset == V12::kSlotNumbers.End());
static_assert(V12::kTailWord.End() == kChpRecordV12Size);

// The fields before the stamp are inherited by both layouts, so the assertions above already cover
// them.
static_assert(V14::kConversionDay.offset == V14::kShortTextB.End());
static_assert(V14::kSlotWords.offset == V14::kConversionDay.End());
static_assert(V14::kSlotTexts.offset == V14::kSlotWords.End());
static_assert(V14::kSlotNumbers.offset == V14::kSlotTexts.End());
static_assert(V14::kTailWord.offset == V14::kSlotNumbers.End());
static_assert(V14::kTailWord.End() == kChpRecordV14Size);

// The destination's kind decides the treatment. Text may differ in width between the two fields;
// any other kind needs a destination at least as wide as its source, because that copy checks no
// bounds.
void MoveField(const ChpRecordV12& from, Field source, ChpRecordV14& to, Field destination) {
  const auto source_bytes = std::span<const std::byte>(from).subspan(source.offset, source.width);
  const auto destination_bytes =
      std::span<std::byte>(to).subspan(destination.offset, destination.width);
  if (destination.kind == FieldKind::kText) {
    CopyFixedText(destination_bytes, source_bytes);
  } else {
    std::ranges::copy(source_bytes, destination_bytes.begin());
  }
}

void StoreConversionDay(ChpRecordV14& to, ConversionDay day) {
  // Going through the unsigned type keeps the bit pattern of a negative day. The low byte is
  // stored first on any host: day 300 is 012Ch and is stored as 2C 01.
  const auto pattern = static_cast<std::uint16_t>(day);
  to[V14::kConversionDay.offset] = static_cast<std::byte>(pattern & 0xFFu);
  to[V14::kConversionDay.offset + 1] = static_cast<std::byte>(pattern >> 8);
}

}  // namespace

void CopyFixedText(std::span<std::byte> destination, std::span<const std::byte> source) {
  // Ten bytes copied into a field of 30 are followed by 20 spaces; thirty into a field of 10 lose
  // the last 20, and the fill then has nothing to do.
  const std::size_t copied = std::min(destination.size(), source.size());
  std::ranges::copy(source.first(copied), destination.begin());
  std::ranges::fill(destination.subspan(copied), std::byte{' '});
}

ChpRecordV14 ConvertRecord(const ChpRecordV12& record, ConversionDay day) {
  // The braces zero the whole image, and the slots that the loop below skips depend on that.
  ChpRecordV14 converted{};
  // One Field serves as both source and destination here, because these offsets are the same in
  // both layouts.
  for (const Field field : {V12::kTextA, V12::kNumberA, V12::kShortTextA, V12::kMidWord,
                            V12::kTextB, V12::kNumberB, V12::kShortTextB}) {
    MoveField(record, field, converted, field);
  }
  StoreConversionDay(converted, day);
  // Slot 0 of every block is left behind: version 1.4 starts it empty.
  for (std::size_t slot = 1; slot < SlotBlock::kSlotCount; ++slot) {
    // Slot 1 moves from 100 to 102 among the words, from 192 to 194 among the texts and from 1130
    // to 1132 among the numbers.
    MoveField(record, V12::kSlotWords.Slot(slot), converted, V14::kSlotWords.Slot(slot));
    MoveField(record, V12::kSlotTexts.Slot(slot), converted, V14::kSlotTexts.Slot(slot));
    MoveField(record, V12::kSlotNumbers.Slot(slot), converted, V14::kSlotNumbers.Slot(slot));
  }
  MoveField(record, V12::kTailWord, converted, V14::kTailWord);
  return converted;
}

}  // namespace quorvane
