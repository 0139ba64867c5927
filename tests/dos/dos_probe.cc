// PROBE: what the DOSBox and FreeDOS tests look at beside the utility's output.
//   PROBE SMALLFONT      loads the 8x8 font in 80 columns: 50 rows on a VGA, 43 on an EGA
//   PROBE FILL           writes 'X' in white on blue into every cell and moves the cursor away
//   PROBE DUMP FILE      writes the cursor row and column, the rows and the columns (one byte
//                        each), then every cell (character, attribute) into FILE
//   PROBE VECTORS FILE   writes the vectors of interrupts 1Bh, 23h and 24h (offset, segment)
//   PROBE LEAVE KB       stays resident, holding all free memory but KB kilobytes of it
//   PROBE HOLD FILE      opens FILE for reading, as another program would, and stays resident
//                        with it open
//   PROBE SETMODE N      sets video mode N (decimal) through the BIOS, as a graphics program would
//   PROBE MODE FILE      writes the current video mode (one byte) into FILE
//   PROBE KEYS FILE      writes the words waiting in the BIOS keyboard buffer (scan code and
//                        character each; none, an empty file) into FILE, and leaves them there
// The rows are what the BIOS data area says on an EGA or later, 25 on a monochrome adapter.
#include <array>
#include <cstdint>
#include <string_view>

#include "dos_files.h"
#include "host/dos/dos_calls.h"

namespace {

using namespace quorvane::dos;

constexpr std::uint16_t kBiosData = 0x40;

bool Monochrome() { return ReadFarWord(kBiosData, 0x63) == 0x3B4; }
std::uint16_t TextSegment() { return Monochrome() ? 0xB000 : 0xB800; }
std::uint8_t Rows() {
  return Monochrome() ? 25 : static_cast<std::uint8_t>(ReadFarByte(kBiosData, 0x84) + 1);
}
std::uint8_t Columns() { return ReadFarByte(kBiosData, 0x4A); }

void SetCursor(std::uint8_t row, std::uint8_t column) {
  Registers cursor;
  cursor.ax = Function(0x02);
  cursor.dx = static_cast<std::uint16_t>((row << 8) | column);
  CallVideoBios(cursor);
}

// The largest screen: 80 columns by 50 rows, two bytes a cell, after four bytes of facts.
std::array<std::uint8_t, 4 + 80 * 50 * 2> dump;

}  // namespace

int main(int argc, char* argv[]) {
  const std::string_view what = argc > 1 ? argv[1] : "";
  if (what == "SMALLFONT") {
    Registers mode;
    mode.ax = 0x0003;
    CallVideoBios(mode);
    Registers font;
    font.ax = 0x1112;
    CallVideoBios(font);
    return 0;
  }
  if (what == "VECTORS" && argc > 2) {
    std::array<std::uint16_t, 6> vectors{};
    std::size_t at = 0;
    for (const int interrupt : {0x1B, 0x23, 0x24}) {
      Registers get;
      get.ax = Function(0x35, static_cast<std::uint8_t>(interrupt));
      CallDos(get);
      vectors[at++] = get.bx;
      vectors[at++] = get.es;
    }
    return quorvane::testing::dos::WriteWholeFile(argv[2], vectors.data(), sizeof vectors) ? 0 : 1;
  }
  if (what == "LEAVE" && argc > 2) {
    std::uint16_t kilobytes = 0;
    for (const char* digit = argv[2]; *digit >= '0' && *digit <= '9'; ++digit) {
      kilobytes = static_cast<std::uint16_t>(kilobytes * 10 + (*digit - '0'));
    }
    // Asked for more than there is, DOS answers with the largest free block, which follows this
    // program's own block; keeping this much more in that block leaves the rest free.
    Registers largest;
    largest.ax = Function(0x48);
    largest.bx = 0xFFFF;
    CallDos(largest);
    const std::uint16_t own = ReadFarWord(static_cast<std::uint16_t>(ProgramPrefix() - 1), 3);
    const std::uint16_t left = static_cast<std::uint16_t>(kilobytes * 64);
    if (largest.bx <= left) return 1;
    asm volatile("int $0x21"
                 :
                 : "a"(Function(0x31)), "d"(static_cast<std::uint16_t>(own + largest.bx - left)));
    return 1;
  }
  if (what == "SETMODE" && argc > 2) {
    Registers mode;
    for (const char* digit = argv[2]; *digit >= '0' && *digit <= '9'; ++digit) {
      mode.ax = static_cast<std::uint16_t>(mode.ax * 10 + (*digit - '0'));
    }
    CallVideoBios(mode);
    return 0;
  }
  if (what == "MODE" && argc > 2) {
    Registers mode;
    mode.ax = Function(0x0F);
    CallVideoBios(mode);
    const std::uint8_t current = Low(mode.ax);
    return quorvane::testing::dos::WriteWholeFile(argv[2], &current, 1) ? 0 : 1;
  }
  if (what == "KEYS" && argc > 2) {
    // The buffer's head and tail are offsets in segment 40h, from 1Eh to 3Eh, the tail the next
    // word to be filled.
    std::array<std::uint16_t, 16> keys{};
    std::size_t count = 0;
    const std::uint16_t tail = ReadFarWord(kBiosData, 0x1C);
    for (std::uint16_t at = ReadFarWord(kBiosData, 0x1A); at != tail && count < keys.size();
         at = static_cast<std::uint16_t>(at + 2 == 0x3E ? 0x1E : at + 2)) {
      keys[count++] = ReadFarWord(kBiosData, at);
    }
    return quorvane::testing::dos::WriteWholeFile(argv[2], keys.data(), count * 2) ? 0 : 1;
  }
  if (what == "HOLD" && argc > 2) {
    Registers open;
    open.ax = Function(0x3D, 0x00);
    open.dx = Near(argv[2]);
    if (CallDos(open)) return 1;
    const std::uint16_t own = ReadFarWord(static_cast<std::uint16_t>(ProgramPrefix() - 1), 3);
    asm volatile("int $0x21" : : "a"(Function(0x31)), "d"(own));
    return 1;
  }
  const std::uint16_t cells = static_cast<std::uint16_t>(Rows() * Columns());
  if (what == "FILL") {
    for (std::uint16_t cell = 0; cell < cells; ++cell) {
      WriteFarWord(TextSegment(), static_cast<std::uint16_t>(cell * 2), 0x1F58);
    }
    SetCursor(static_cast<std::uint8_t>(Rows() - 1), 5);
    return 0;
  }
  if (what == "DUMP" && argc > 2 && cells * 2u + 4 <= dump.size()) {
    Registers cursor;
    cursor.ax = Function(0x03);
    CallVideoBios(cursor);
    dump[0] = High(cursor.dx);
    dump[1] = Low(cursor.dx);
    dump[2] = Rows();
    dump[3] = Columns();
    for (std::uint16_t i = 0; i < cells * 2u; ++i) dump[4 + i] = ReadFarByte(TextSegment(), i);
    return quorvane::testing::dos::WriteWholeFile(argv[2], dump.data(), 4u + cells * 2u) ? 0 : 1;
  }
  return 2;
}
