#include "host/dos/screen.h"

#include "host/dos/dos_calls.h"

namespace quorvane::dos {
namespace {

constexpr std::uint16_t kBiosDataSegment = 0x0040;
constexpr std::uint16_t kCrtPortOffset = 0x0063;
constexpr std::uint16_t kRowsLessOneOffset = 0x0084;
constexpr std::uint16_t kMonochromeCrtPort = 0x3B4;
constexpr std::uint8_t kStandardRows = 25;
constexpr std::uint8_t kNoEgaAnswer = 0x10;

constexpr std::uint8_t kColourText = 0x03;
constexpr std::uint8_t kMonochromeText = 0x07;

bool IsMonochrome() { return ReadFarWord(kBiosDataSegment, kCrtPortOffset) == kMonochromeCrtPort; }

// The graphics modes of the CGA, the PCjr, the EGA and the VGA (04h to 06h, 08h to 13h), where
// the BIOS's scroll paints pixels, not blank cells. Modes beyond 13h are each maker's own, text
// ones among them, and are left as they are.
bool IsGraphicsMode(std::uint8_t mode) {
  return (mode >= 0x04 && mode <= 0x06) || (mode >= 0x08 && mode <= 0x13);
}

// Video function 0Fh: the mode in AL, the text columns in AH.
Registers CurrentMode() {
  Registers mode;
  mode.ax = Function(0x0F);
  CallVideoBios(mode);
  return mode;
}

// A graphics mode goes back to the text mode of its adapter, which the BIOS sets up blank.
void LeaveGraphicsMode() {
  if (!IsGraphicsMode(Low(CurrentMode().ax) & 0x7F)) return;
  Registers text;
  text.ax = Function(0x00, IsMonochrome() ? kMonochromeText : kColourText);
  CallVideoBios(text);
}

std::uint8_t Columns() { return High(CurrentMode().ax); }

// A monochrome adapter and one older than the EGA have 25 rows; later ones say in the BIOS
// data area how many the mode has (43 and 50 among them).
std::uint8_t Rows() {
  if (IsMonochrome()) return kStandardRows;
  Registers ega;
  ega.ax = Function(0x12);
  ega.bx = 0x10;
  CallVideoBios(ega);
  if (Low(ega.bx) == kNoEgaAnswer) return kStandardRows;
  return static_cast<std::uint8_t>(ReadFarByte(kBiosDataSegment, kRowsLessOneOffset) + 1);
}

}  // namespace

void ClearTextScreen(std::uint8_t attribute) {
  LeaveGraphicsMode();
  const std::uint8_t columns = Columns();
  const std::uint8_t rows = Rows();
  Registers scroll;
  scroll.ax = Function(0x06, 0);
  scroll.bx = static_cast<std::uint16_t>(attribute << 8);
  scroll.cx = 0;
  scroll.dx =
      static_cast<std::uint16_t>(((rows - 1) << 8) | static_cast<std::uint8_t>(columns - 1));
  CallVideoBios(scroll);
  Registers cursor;
  cursor.ax = Function(0x02);
  cursor.bx = 0;
  cursor.dx = 0;
  CallVideoBios(cursor);
}

}  // namespace quorvane::dos
