// The PC text screen through the video BIOS.
#pragma once

#include <cstdint>

namespace quorvane::dos {

// Blanks every row and column of the text screen in `attribute` and puts the cursor at the
// top left of page 0.
void ClearTextScreen(std::uint8_t attribute);

}  // namespace quorvane::dos
