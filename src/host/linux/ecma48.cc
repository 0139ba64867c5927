/*
 * Turns a PC text attribute byte into one control sequence for colours and clearing, written into
 * the caller's buffer.
 */
#include "host/linux/ecma48.h"

#include <cstdio>

namespace quorvane {
namespace {

// PC colours run blue, green, red in bits 0-2; SGR colours run red, green, blue.
constexpr std::array<unsigned, 8> kSgrColourOfPcColour = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::string_view ScreenClearSequence(std::uint8_t text_attribute, ControlSequence& area) {
  const unsigned foreground = text_attribute & 0x0Fu;
  const unsigned background = (text_attribute >> 4) & 0x07u;
  const bool blink = (text_attribute & 0x80u) != 0;
  // 0x9E has foreground 14, so 90 + 3 = 93; its background 1 gives 44, and bit 7 adds ";5".
  const unsigned sgr_foreground =
      ((foreground & 0x08u) ? 90u : 30u) + kSgrColourOfPcColour[foreground & 0x07u];
  const unsigned sgr_background = 40u + kSgrColourOfPcColour[background];
  // At most 19 characters, so it fits the area.
  const int length = std::snprintf(area.data(), area.size(), "\x1b[0;%u;%u%sm\x1b[2J\x1b[H",
                                   sgr_foreground, sgr_background, blink ? ";5" : "");
  return {area.data(), static_cast<std::size_t>(length)};
}

}  // namespace quorvane
