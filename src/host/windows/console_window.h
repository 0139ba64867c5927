// The console window the user sees, whatever standard output is.
#pragma once

#include <cstdint>

#include "host/windows/win32.h"

namespace quorvane {

class ConsoleScreen {
 public:
  // Blanks the visible part of the console in the colours of a PC text attribute and puts the
  // cursor at its top left; nothing where the process has no console.
  void Clear(std::uint8_t text_attribute);
  // Gives the console its own colours back after Clear.
  void Restore();

 private:
  WORD original_attribute_ = 0x07;
  bool attribute_changed_ = false;
};

// When the console window was made for this process alone (started from Explorer), it closes as
// the process ends: then says so and waits for a key, so that the last lines can be read.
// Never when another process shares the console (a command prompt, a script) or when standard
// input or output is redirected.
void WaitForKeyIfOwnWindow();

}  // namespace quorvane
