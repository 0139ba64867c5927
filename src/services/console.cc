#include "services/console.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string_view>

namespace quorvane {

Console::Console(Terminal& host, ErrorCode& error_code) : host_(host), error_code_(error_code) {}

void Console::SetColour(std::int16_t foreground, std::int16_t background) {
  const auto fore = static_cast<std::uint16_t>(foreground);
  const auto back = static_cast<std::uint16_t>(background);
  unsigned attribute = (text_attribute_ & 0x70u) | (fore & 0x0Fu) | ((fore & 0x10u) ? 0x80u : 0u);
  attribute = (attribute & 0x8Fu) | ((back & 0x07u) << 4);
  text_attribute_ = static_cast<std::uint8_t>(attribute);
}

void Console::ClearScreen() { host_.ClearScreen(text_attribute_); }

void Console::PrintText(Text text) { Write(StandardStream::kOutput, text); }

void Console::Write(StandardStream stream, Text text) {
  const auto bytes = std::as_bytes(std::span(text.Bytes(), text.Length()));
  if (stream == StandardStream::kOutput) {
    const std::size_t taken = std::min<std::size_t>(text.Length(), copy_.size() - copied_);
    std::copy_n(text.Bytes(), taken, copy_.begin() + static_cast<std::ptrdiff_t>(copied_));
    copied_ += taken;
    if (!copy_.empty()) copy_left_out_ += text.Length() - taken;
  }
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

void Console::PrintFinding(Text prefix, Text name, Text text) {
  WriteNamedLine(StandardStream::kOutput, prefix, name, TextBuilder::NameUse::kField, ": ", text,
                 InterfaceLineEnd());
}

void Console::PrintNameLine(Text before, Text name) {
  WriteNamedLine(StandardStream::kOutput, before, name, TextBuilder::NameUse::kInText, "", "",
                 "\r\n");
}

// The line in as few writes as the area of a TextBuilder allows: one for an ordinary name.
void Console::WriteNamedLine(StandardStream stream, Text before, Text name,
                             TextBuilder::NameUse use, Text separator, Text text, Text line_end) {
  TextBuilder part;
  part.Append(before);
  for (std::size_t at = 0;;) {
    const Text rest(name.Bytes() + at, static_cast<std::uint16_t>(name.Length() - at));
    at += part.AppendNamePart(rest, use);
    if (at == name.Length()) break;
    Write(stream, part);
    part = TextBuilder();
  }
  const std::size_t after = std::size_t{separator.Length()} + text.Length() + line_end.Length();
  if (part.View().Length() + after <= TextBuilder::kCapacity) {
    Write(stream, part.Append(separator).Append(text).Append(line_end));
    return;
  }
  Write(stream, part);
  Write(stream, separator);
  WriteLine(stream, text, line_end);
}

void Console::CopyOutput(std::span<char> area) {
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
  if (error || error.cause != 0) NoteOutputLost(StandardStream::kOutput, error.cause);
}

void Console::EndRun(ExitStatus status) {
  host_.RestoreScreen();
  host_.WaitBeforeOwnWindowCloses();
  std::exit(static_cast<int>(status));
}

}  // namespace quorvane
