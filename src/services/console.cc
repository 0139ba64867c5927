/*
 * Funnels what the run prints, on either stream, through one private Write that notes a failure in
 * the shared ErrorCode and passes it on to the record of lost output. The public printers differ
 * in stream and line ending alone. Colours gather in one attribute byte, which reaches the host
 * when the screen is cleared. EndRun never returns, so OutputLost has to be asked before it.
 */
#include "services/console.h"

#include <cstdlib>
#include <span>
#include <string_view>

namespace quorvane {

Console::Console(Host& host, ErrorCode& error_code) : host_(host), error_code_(error_code) {}

void Console::SetColour(std::int16_t foreground, std::int16_t background) {
  const auto fore = static_cast<std::uint16_t>(foreground);
  const auto back = static_cast<std::uint16_t>(background);
  // Foreground 20 on background 1 gives 0x94: 20 is 0x14, so its low bits give 4 and its 0x10 bit
  // becomes the blink bit 0x80, then the background adds 0x10.
  unsigned attribute = (text_attribute_ & 0x70u) | (fore & 0x0Fu) | ((fore & 0x10u) ? 0x80u : 0u);
  attribute = (attribute & 0x8Fu) | ((back & 0x07u) << 4);
  text_attribute_ = static_cast<std::uint8_t>(attribute);
}

void Console::ClearScreen() { host_.ClearScreen(text_attribute_); }

void Console::PrintText(Text text) { Write(StandardStream::kOutput, text); }

void Console::Write(StandardStream stream, Text text) {
  const auto bytes = std::as_bytes(std::span(text.Bytes(), text.Length()));
  std::size_t transferred = 0;
  const HostError error = host_.WriteFile(host_.StandardHandle(stream), bytes, transferred);
  if (error) {
    error_code_.NoteError(error);
    NoteOutputLost(stream, error.cause);
  } else if (transferred < bytes.size()) {
    error_code_.Set(kShortWrite, error.cause);
    NoteOutputLost(stream, error.cause);
  }
}

// A reader that went away wanted no more (`quorvane-upgrade | head -1`); anything else, such as
// a full disk under a log, takes away what the run said without anyone choosing so.
void Console::NoteOutputLost(StandardStream stream, int cause) {
  // The first loss keeps its cause; later ones change nothing.
  if (stream != StandardStream::kOutput || host_.IsReaderGone(cause) || output_lost_) return;
  output_lost_ = true;
  output_lost_cause_ = cause;
}

void Console::PrintLine(Text text) { WriteLine(StandardStream::kOutput, text, "\r\n"); }

void Console::PrintInterfaceLine(Text text) {
  WriteLine(StandardStream::kOutput, text, InterfaceLineEnd());
}

void Console::PrintErrorLine(Text text) {
  WriteLine(StandardStream::kError, text, InterfaceLineEnd());
}

Text Console::InterfaceLineEnd() {
  const std::string_view line_end = host_.InterfaceLineEnd();
  return {line_end.data(), static_cast<std::uint16_t>(line_end.size())};
}

void Console::WriteLine(StandardStream stream, Text text, Text line_end) {
  // One write for the whole line wherever it fits, so that a line never arrives in pieces.
  if (std::size_t{text.Length()} + line_end.Length() <= TextBuilder::kCapacity) {
    Write(stream, TextBuilder().Append(text).Append(line_end));
  } else {
    Write(stream, text);
    Write(stream, line_end);
  }
}

void Console::HoldInterruptions() { host_.HoldInterruptions(); }

void Console::ReleaseInterruptions() {
  const HostError error = host_.ReleaseInterruptions();
  // A cause can come back without a code, and either counts as lost output; ErrorCode is left as
  // it was.
  if (error || error.cause != 0) NoteOutputLost(StandardStream::kOutput, error.cause);
}

void Console::EndRun(ExitStatus status) {
  host_.RestoreScreen();
  host_.WaitBeforeOwnWindowCloses();
  // std::exit does not unwind the stack, so the destructors of main's locals do not run.
  std::exit(static_cast<int>(status));
}

}  // namespace quorvane
