/*
 * Adds records to a log reached through a SharedLog host. Open stores the handle that the later
 * host calls need, so it comes first. Add holds the host's lock while WriteRecord sends the record
 * piece by piece through Write. The first step that fails ends the record, and its error goes back
 * to the caller.
 */
#include "services/run_log.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace quorvane {
namespace {

// NN with a leading zero, as the date and time of the header show each number.
TextBuilder& AppendTwoDigits(TextBuilder& text, int number) {
  const std::array<char, 2> digits = {static_cast<char>('0' + number / 10 % 10),
                                      static_cast<char>('0' + number % 10)};
  return text.Append(Text(digits.data(), 2));
}

}  // namespace

HostError RunLog::Open(const char* name) {
  const HostError error = host_.OpenLogFile(name, handle_);
  open_ = !error;
  return error;
}

Text RunLog::DescribeError(HostError error) {
  const char* const words = host_.DescribeError(error.cause);
  std::size_t length = 0;
  while (words[length] != '\0') ++length;
  return {words, static_cast<std::uint16_t>(length)};
}

// A result that tests as success but carries a cause becomes kDosDiskFull with that cause kept;
// other results pass through unchanged.
HostError RunLog::Write(Text text) {
  const HostError error =
      host_.AppendToLog(handle_, std::as_bytes(std::span(text.Bytes(), text.Length())));
  // A write cut short (a full disk) is a failure of the log all the same.
  return error || error.cause == 0 ? error : HostError{kDosDiskFull, error.cause};
}

HostError RunLog::Add(Text folder, std::uint8_t status, Text output, std::size_t left_out) {
  if (const HostError error = host_.LockLog(handle_)) return error;
  // WriteRecord has several early returns; as a separate call, each of them still reaches the
  // unlock.
  const HostError error = WriteRecord(folder, status, output, left_out);
  host_.UnlockLog(handle_);
  return error;
}

HostError RunLog::WriteRecord(Text folder, std::uint8_t status, Text output, std::size_t left_out) {
  CalendarDate date{};
  ClockTime time{};
  // The clock is read before the first write, so a failure here adds nothing to the log.
  if (const HostError error = host_.LocalTime(date, time)) return error;
  const std::string_view line_end_view = host_.InterfaceLineEnd();
  const Text line_end(line_end_view.data(), static_cast<std::uint16_t>(line_end_view.size()));

  TextBuilder header;
  header.AppendNumber(static_cast<unsigned>(date.year)).Append("-");
  AppendTwoDigits(header, date.month).Append("-");
  AppendTwoDigits(header, date.day).Append(" ");
  AppendTwoDigits(header, time.hour).Append(":");
  AppendTwoDigits(header, time.minute).Append(":");
  AppendTwoDigits(header, time.second).Append(" status ").AppendNumber(status).Append(" ");
  // The folder ends the line, so that it may be of any length and hold any bytes.
  for (std::size_t at = 0;;) {
    // Each turn passes all that remains of the folder, so that a backslash at the cut is judged by
    // the byte after it. After the 29 bytes of "2027-01-02 09:05:07 status 0 ", a plain folder of
    // 300 bytes goes out as 227 and 73.
    const Text rest(folder.Bytes() + at, static_cast<std::uint16_t>(folder.Length() - at));
    at += header.AppendNamePart(rest, TextBuilder::NameUse::kInText);
    if (at == folder.Length()) break;
    if (const HostError error = Write(header)) return error;
    header = TextBuilder();
  }
  if (const HostError error = Write(header)) return error;
  if (const HostError error = Write(line_end)) return error;
  if (const HostError error = Write(output)) return error;
  if (left_out == 0) return {};
  TextBuilder more;
  more.Append("(").AppendNumber(static_cast<unsigned>(left_out)).Append(" more bytes not kept)");
  if (const HostError error = Write(more)) return error;
  return Write(line_end);
}

}  // namespace quorvane
