// Control sequences for ECMA-48 (ANSI) terminals, as the Linux host draws the PC screen on one.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quorvane {

using ControlSequence = std::array<char, 32>;

// Sets the rendition from a PC text attribute (PC colour numbers mapped to SGR colours, colours
// 8-15 as bright foregrounds, bit 7 as blink), erases the whole display and homes the cursor.
// Returns the sequence as it stands in `area`.
std::string_view ScreenClearSequence(std::uint8_t text_attribute, ControlSequence& area);

// Puts the terminal's own colours back.
inline constexpr std::string_view kDefaultRendition = "\x1b[0m";

}  // namespace quorvane
