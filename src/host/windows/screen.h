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

// Whether the console window was made for this process alone (started from Explorer), so that
// it closes as the process ends, and a person can see it: it is visible, and standard input
// and output are that console. Never when another process shares the console (a command
// prompt, a script), when there is no window (CREATE_NO_WINDOW) or it is hidden, or when
// standard input or output is redirected.
bool ShowsOwnConsoleWindow();
// Says that the window closes when a key is pressed and waits for one.
void WaitForKey();

}  // namespace quorvane
