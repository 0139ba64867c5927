// The screen, standard output and the end of the process.
//
// SetColour and ClearScreen act on the screen the user sees; PrintText and PrintLine write
// bytes to standard output, which may be redirected, exactly as given. Each write returns what
// became of it, and nothing else happens: the run goes on whatever a write returned. The console
// notes a failed write's number in an ErrorCode of its own and a short one sets 61 there; unlike
// the record files, it never clears it. Apart from that, the console remembers whether anything
// written to standard output was lost, so that the end of the run can say so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "host/terminal.h"
#include "services/error_code.h"
#include "services/text.h"

namespace quorvane {

enum class ExitStatus : std::uint8_t {
  kSuccess = 0,
  kFailure = 1,           // the upgrade cannot go ahead, or it failed
  kCommandLineError = 2,  // no command in the words, or no folder to enter; nothing was done
  kAlreadyDone = 3,       // a check found the folder upgraded already
  kOutputLost = 4,        // the work succeeded, but what it said could not all be written
};

inline constexpr std::uint8_t kInitialTextAttribute = 0x07;  // light grey on black

class Console {
 public:
  explicit Console(Terminal& host);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Foreground 0-15 sets the colour, 16-31 the same colours blinking; only the low three bits
  // of the background count. Neither value is checked.
  void SetColour(std::int16_t foreground, std::int16_t background);
  // Blanks the screen in the text attribute and puts the cursor at the top left.
  void ClearScreen();
  // The writes below return the first failure of the writes they make: the host's error, or 61
  // with the host's cause for a write cut short.
  HostError PrintText(Text text);
  // The text, then carriage return and line feed, in one write where the line fits in a
  // TextBuilder: a line of a transcript.
  HostError PrintLine(Text text);
  // Like PrintLine, but ended as the host ends the lines that scripts read (usage, version,
  // findings of a check).
  HostError PrintInterfaceLine(Text text);
  // Like PrintInterfaceLine, to standard error.
  HostError PrintErrorLine(Text text);
  // Like PrintInterfaceLine of `prefix`, then `name` shown whole as a field (a script splits
  // the line at the first ": " after it), ": " and `text`.
  HostError PrintFinding(Text prefix, Text name, Text text);
  // Like PrintLine of `before` and `name` shown whole.
  HostError PrintNameLine(Text before, Text name);

  // The failures of the writes so far, as the console notes them.
  const ErrorCode& NotedError() const { return noted_error_; }

  // The name the program runs under where the host can tell it and a user may have chosen it
  // (a renamed copy of the Windows .exe); empty where the build's command name stands.
  Text ProgramName();

  // From now on, what is written to standard output is also copied into `area`, as far as it
  // holds, until the next call; an empty area copies nothing.
  void CopyOutput(std::span<char> area);
  // What was copied since CopyOutput, and how many bytes more there was no room for.
  Text CopiedOutput() const { return {copy_.data(), static_cast<std::uint16_t>(copied_)}; }
  std::size_t CopyLeftOut() const { return copy_left_out_; }

  // Requests to interrupt or end the process wait while held and take effect when released.
  void HoldInterruptions();
  void ReleaseInterruptions();

  // Whether some bytes meant for standard output were not written, for another reason than a
  // reader that went away; the host's number for the first such failure, 0 for a short write
  // without one.
  bool OutputLost() const { return output_lost_; }
  int OutputLostCause() const { return output_lost_cause_; }

  [[noreturn]] void EndRun(ExitStatus status);

  std::uint8_t TextAttribute() const { return text_attribute_; }

 private:
  HostError Write(StandardStream stream, Text text);
  HostError WriteLine(StandardStream stream, Text text, Text line_end);
  HostError WriteNamedLine(StandardStream stream, Text before, Text name, TextBuilder::NameUse use,
                           Text separator, Text text, Text line_end);
  Text InterfaceLineEnd();
  void NoteOutputLost(StandardStream stream, int cause);

  Terminal& host_;
  ErrorCode noted_error_;
  std::uint8_t text_attribute_ = kInitialTextAttribute;
  bool output_lost_ = false;
  int output_lost_cause_ = 0;
  std::span<char> copy_;
  std::size_t copied_ = 0;
  std::size_t copy_left_out_ = 0;
  bool holding_ = false;
};

}  // namespace quorvane
