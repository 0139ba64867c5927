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

std::uint8_t Columns() {
  Registers mode;
  mode.ax = Function(0x0F);
  CallVideoBios(mode);
  return High(mode.ax);
}

// A monochrome adapter and one older than the EGA have 25 rows; later ones say in the BIOS
// data area how many the mode has (43 and 50 among them).
std::uint8_t Rows() {
  if (ReadFarWord(kBiosDataSegment, kCrtPortOffset) == kMonochromeCrtPort) return kStandardRows;
  Registers ega;
  ega.ax = Function(0x12);
  ega.bx = 0x10;
  CallVideoBios(ega);
  if (Low(ega.bx) == kNoEgaAnswer) return kStandardRows;
  return static_cast<std::uint8_t>(ReadFarByte(kBiosDataSegment, kRowsLessOneOffset) + 1);
}

}  // namespace

void ClearTextScreen(std::uint8_t attribute) {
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
