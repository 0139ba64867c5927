// The two layouts of the Quorvane data record and the conversion between them.
//
// A record is a packed little-endian byte image. Version 1.4 is version 1.2 with a 16-bit
// `ConversionDay` inserted at offset 98; every field from offset 98 on moves 2 bytes further.
// The upgrade interprets no field: texts, integers and 8-byte numbers travel as their bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvane {

inline constexpr std::size_t kChpRecordV12Size = 1380;
inline constexpr std::size_t kChpRecordV14Size = 1382;

using ChpRecordV12 = std::array<std::byte, kChpRecordV12Size>;
using ChpRecordV14 = std::array<std::byte, kChpRecordV14Size>;

// A signed 16-bit day number, 1 January 1991 being day 1 (see conversion_day.h).
using ConversionDay = std::int16_t;

enum class FieldKind { kText, kNumber, kWord };

// One field: where it starts, how many bytes it takes, and how the conversion moves it.
struct Field {
  std::size_t offset;
  std::size_t width;
  FieldKind kind;

  constexpr std::size_t End() const { return offset + width; }
};

// One of the three parallel blocks of 32 slots; slot i lies at offset + i * element width.
struct SlotBlock {
  std::size_t offset;
  std::size_t element_width;
  FieldKind kind;

  static constexpr std::size_t kSlotCount = 32;

  constexpr Field Slot(std::size_t index) const {
    return {offset + index * element_width, element_width, kind};
  }
  constexpr std::size_t End() const { return offset + kSlotCount * element_width; }
};

// Bytes 0 to 97 are the same in both versions.
struct LeadingFieldsLayout {
  static constexpr Field kTextA{0, 30, FieldKind::kText};
  static constexpr Field kNumberA{30, 8, FieldKind::kNumber};
  static constexpr Field kShortTextA{38, 10, FieldKind::kText};
  static constexpr Field kMidWord{48, 2, FieldKind::kWord};
  static constexpr Field kTextB{50, 30, FieldKind::kText};
  static constexpr Field kNumberB{80, 8, FieldKind::kNumber};
  static constexpr Field kShortTextB{88, 10, FieldKind::kText};
};

struct ChpRecordV12Layout : LeadingFieldsLayout {
  static constexpr SlotBlock kSlotWords{98, 2, FieldKind::kWord};
  static constexpr SlotBlock kSlotTexts{162, 30, FieldKind::kText};
  static constexpr SlotBlock kSlotNumbers{1122, 8, FieldKind::kNumber};
  static constexpr Field kTailWord{1378, 2, FieldKind::kWord};
};

// Version 1.2 with the day stamp inserted at offset 98.
struct ChpRecordV14Layout : LeadingFieldsLayout {
  static constexpr Field kConversionDay{98, 2, FieldKind::kWord};
  static constexpr SlotBlock kSlotWords{100, 2, FieldKind::kWord};
  static constexpr SlotBlock kSlotTexts{164, 30, FieldKind::kText};
  static constexpr SlotBlock kSlotNumbers{1124, 8, FieldKind::kNumber};
  static constexpr Field kTailWord{1380, 2, FieldKind::kWord};
};

// Copies min(source, destination) bytes of `source` to the start of `destination` and fills
// whatever `destination` has beyond that with spaces (0x20). Both spans hold at least 1 byte.
void CopyFixedText(std::span<std::byte> destination, std::span<const std::byte> source);

// Builds the version 1.4 image of `record`, stamped with `day`. Pure and total: every image is
// accepted. Slot 0 of each slot block is not carried and arrives as zero bytes.
ChpRecordV14 ConvertRecord(const ChpRecordV12& record, ConversionDay day);

}  // namespace quorvane
