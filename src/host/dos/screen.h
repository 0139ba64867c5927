// The PC text screen through the video BIOS.
#pragma once

#include <cstdint>

namespace quorvane::dos {

// Blanks every row and column of the text screen in `attribute` and puts the cursor at the
// top left of page 0; a screen in a graphics mode is first set to its adapter's text mode.
void ClearTextScreen(std::uint8_t attribute);

}  // namespace quorvane::dos
