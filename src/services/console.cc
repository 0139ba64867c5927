/*
 * Sends a run's text to the host's standard streams and keeps track of what became of it. The
 * printing methods put a line together, in one piece where it fits, and hand it to Write, which
 * also fills the copy area from standard output and notes failures. A failed write does not stop
 * the later pieces of the same line; the caller gets the first failure. The cause of the first
 * lost output is held separately, and ReleaseInterruptions can set it too.
 */
#include "services/console.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string_view>

namespace quorvane {
namespace {

// The first failure of two writes made one after the other.
HostError FirstFailure(HostError first, HostError second) { return first ? first : second; }

}  // namespace

Console::Console(Terminal& host) : host_(host) {}

// Packs both numbers into one byte: the low four foreground bits stay in place, foreground bit 4
// moves to bit 7, and the low three background bits go to bits 4 to 6. Foreground 30 on background
// 1 gives 0x9E. Higher bits are dropped, so background 9 counts as 1.
void Console::SetColour(std::int16_t foreground, std::int16_t background) {
  const auto fore = static_cast<std::uint16_t>(foreground);
  const auto back = static_cast<std::uint16_t>(background);
  unsigned attribute = (text_attribute_ & 0x70u) | (fore & 0x0Fu) | ((fore & 0x10u) ? 0x80u : 0u);
  attribute = (attribute & 0x8Fu) | ((back & 0x07u) << 4);
  text_attribute_ = static_cast<std::uint8_t>(attribute);
}

void Console::ClearScreen() { host_.ClearScreen(text_attribute_); }

HostError Console::PrintText(Text text) { return Write(StandardStream::kOutput, text); }

HostError Console::Write(StandardStream stream, Text text) {
  const auto bytes = std::as_bytes(std::span(text.Bytes(), text.Length()));
  // The copy is taken before the write, so it also holds text that the stream then refuses. With 2
  // bytes of room left, a text of 5 adds 2 to copied_ and 3 to copy_left_out_; with no area set,
  // nothing is counted.
  if (stream == StandardStream::kOutput) {
    const std::size_t taken = std::min<std::size_t>(text.Length(), copy_.size() - copied_);
    std::copy_n(text.Bytes(), taken, copy_.begin() + static_cast<std::ptrdiff_t>(copied_));
    copied_ += taken;
    if (!copy_.empty()) copy_left_out_ += text.Length() - taken;
  }
  std::size_t transferred = 0;
  HostError error = host_.WriteFile(host_.StandardHandle(stream), bytes, transferred);
  if (error) {
    noted_error_.NoteError(error);
  } else if (transferred < bytes.size()) {
    // The host reported no error yet took fewer bytes than it was given. Its cause is kept,
    // because NoteOutputLost judges by it.
    error = {kShortWrite, error.cause};
    noted_error_.Set(error);
  } else {
    return {};
  }
  NoteOutputLost(stream, error.cause);
  return error;
}

// A reader that went away wanted no more (`quorvane-upgrade | head -1`); anything else, such as
// a full disk under a log, takes away what the run said without anyone choosing so.
void Console::NoteOutputLost(StandardStream stream, int cause) {
  if (stream != StandardStream::kOutput || host_.IsReaderGone(cause) || output_lost_) return;
  output_lost_ = true;
  output_lost_cause_ = cause;
}

HostError Console::PrintLine(Text text) { return WriteLine(StandardStream::kOutput, text, "\r\n"); }

HostError Console::PrintInterfaceLine(Text text) {
  return WriteLine(StandardStream::kOutput, text, InterfaceLineEnd());
}

HostError Console::PrintErrorLine(Text text) {
  return WriteLine(StandardStream::kError, text, InterfaceLineEnd());
}

Text Console::InterfaceLineEnd() {
  const std::string_view line_end = host_.InterfaceLineEnd();
  return {line_end.data(), static_cast<std::uint16_t>(line_end.size())};
}

HostError Console::WriteLine(StandardStream stream, Text text, Text line_end) {
  // One write for the whole line wherever it fits, so that a line never arrives in pieces.
  if (std::size_t{text.Length()} + line_end.Length() <= TextBuilder::kCapacity) {
    return Write(stream, TextBuilder().Append(text).Append(line_end));
  }
  // Held in a variable because C++ does not fix the order in which a call's arguments are
  // evaluated, and the text must go out before its line end.
  const HostError error = Write(stream, text);
  return FirstFailure(error, Write(stream, line_end));
}

HostError Console::PrintFinding(Text prefix, Text name, Text text) {
  return WriteNamedLine(StandardStream::kOutput, prefix, name, TextBuilder::NameUse::kField, ": ",
                        text, InterfaceLineEnd());
}

HostError Console::PrintNameLine(Text before, Text name) {
  return WriteNamedLine(StandardStream::kOutput, before, name, TextBuilder::NameUse::kInText, "",
                        "", "\r\n");
}

// The line in as few writes as the area of a TextBuilder allows: one for an ordinary name.
HostError Console::WriteNamedLine(StandardStream stream, Text before, Text name,
                                  TextBuilder::NameUse use, Text separator, Text text,
                                  Text line_end) {
  HostError error;
  TextBuilder part;
  part.Append(before);
  // Each round takes as much of the name as the builder has room for and writes the builder out
  // only if some of the name remains. The last part stays unwritten, so that the rest of the line
  // can join it; an empty name ends the loop in its first round.
  for (std::size_t at = 0;;) {
    const Text rest(name.Bytes() + at, static_cast<std::uint16_t>(name.Length() - at));
    at += part.AppendNamePart(rest, use);
    if (at == name.Length()) break;
    error = FirstFailure(error, Write(stream, part));
    part = TextBuilder();
  }
  const std::size_t after = std::size_t{separator.Length()} + text.Length() + line_end.Length();
  if (part.View().Length() + after <= TextBuilder::kCapacity) {
    return FirstFailure(error, Write(stream, part.Append(separator).Append(text).Append(line_end)));
  }
  error = FirstFailure(error, Write(stream, part));
  error = FirstFailure(error, Write(stream, separator));
  return FirstFailure(error, WriteLine(stream, text, line_end));
}

void Console::CopyOutput(std::span<char> area) {
  // The area stays the caller's and must outlast the output copied into it. An empty one turns
  // copying off.
  copy_ = area;
  copied_ = 0;
  copy_left_out_ = 0;
}

void Console::HoldInterruptions() {
  host_.HoldInterruptions();
  holding_ = true;
}

void Console::ReleaseInterruptions() {
  if (!holding_) return;
  holding_ = false;
  const HostError error = host_.ReleaseInterruptions();
  // A cause can come without an error, and it counts as lost output too.
  if (error || error.cause != 0) NoteOutputLost(StandardStream::kOutput, error.cause);
}

Text Console::ProgramName() {
  const std::string_view name = host_.ProgramName();
  return {name.data(), static_cast<std::uint16_t>(name.size())};
}

void Console::EndRun(ExitStatus status) {
  host_.RestoreScreen();
  host_.WaitBeforeOwnWindowCloses();
  // Does not return, and std::exit runs no destructors of the callers' local objects.
  std::exit(static_cast<int>(status));
}

}  // namespace quorvane
