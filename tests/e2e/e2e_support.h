// What the end-to-end tests expect of a run: what a folder may hold after one, the day it
// stamps, the lines of what it says, and what two runs at once may say.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "converted_record.h"
#include "run_utility.h"
#include "scratch_folder.h"
#include "transcripts.h"
#include "upgrade/chp_record.h"
#include "upgrade/conversion_day.h"

namespace quorvane::testing {

inline ConversionDay LocalDayNumber(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  return DayNumber(static_cast<std::int16_t>(local.tm_mon + 1),
                   static_cast<std::int16_t>(local.tm_mday),
                   static_cast<std::int16_t>(local.tm_year + 1900));
}

inline ConversionDay StampOf(const std::vector<std::byte>& written) {
  return static_cast<ConversionDay>(static_cast<unsigned>(written.at(98)) |
                                    (static_cast<unsigned>(written.at(99)) << 8));
}

// True when `written` is `data` converted with the stamp of a day around now.
inline bool IsConversionOf(const std::vector<std::byte>& written,
                           const std::vector<std::byte>& data) {
  if (written.size() != kChpRecordV14Size) return false;
  const ConversionDay stamp = StampOf(written);
  const std::time_t now = std::time(nullptr);
  const bool today = stamp == LocalDayNumber(now) || stamp == LocalDayNumber(now - 86400) ||
                     stamp == LocalDayNumber(now + 86400);
  return today && written == Converted(data, stamp);
}

// The two outcomes a run may leave: the folder as it was, or fully converted.
inline bool IsUnchanged(const ScratchFolder& folder, const std::vector<std::byte>& data) {
  const auto snapshot = folder.Snapshot();
  return snapshot.size() == 1 && snapshot.contains("QUORVANE.CHP") &&
         snapshot.at("QUORVANE.CHP") == data;
}

inline bool IsConverted(const ScratchFolder& folder, const std::vector<std::byte>& data) {
  const auto snapshot = folder.Snapshot();
  return snapshot.size() == 2 && snapshot.contains("QUORVANE.OLD") &&
         snapshot.at("QUORVANE.OLD") == data && snapshot.contains("QUORVANE.CHP") &&
         IsConversionOf(snapshot.at("QUORVANE.CHP"), data);
}

// Runs the utility with a clock that says `date`, in any form date(1) reads.
inline RunOptions AtDate(const std::string& date) {
  RunOptions options;
  options.wrapper = {"faketime", date};
  // The sanitizer runtime would refuse to start behind the preloaded clock library.
  options.environment = {"ASAN_OPTIONS=verify_asan_link_order=0"};
  return options;
}

// Runs the utility in a folder holding `data` as QUORVANE.CHP: it upgrades, and a second run
// finds the backup and changes nothing.
inline void ExpectUpgradeThenBackupFound(const ScratchFolder& folder,
                                         const std::vector<std::byte>& data) {
  const RunResult run = RunUtility(folder.Path());
  EXPECT_EQ(run.output, kSuccessTranscript);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(IsConverted(folder, data));

  const auto after_first = folder.Snapshot();
  const RunResult second = RunUtility(folder.Path());
  EXPECT_EQ(second.output, kBackupPresentTranscript);
  EXPECT_EQ(second.exit_status, 0);
  EXPECT_EQ(folder.Snapshot(), after_first);
}

// Two runs of the utility in one folder, started at the same moment.
struct TwoRuns {
  RunResult first;
  RunResult second;
};

inline TwoRuns RunTwiceAtOnce(const ScratchFolder& folder) {
  RunOptions options;
  options.error_output_captured = true;
  TwoRuns runs;
  std::thread other([&] { runs.second = RunUtility(folder.Path(), options); });
  runs.first = RunUtility(folder.Path(), options);
  other.join();
  return runs;
}

// Round `round` of two runs at once, with how each run ended and what it said, for an
// expectation's message.
inline std::string DescribeRound(int round, const TwoRuns& runs) {
  const auto describe = [](const char* which, const RunResult& run) {
    return std::string(which) + " run: exit status " + std::to_string(run.exit_status) +
           ", signal " + std::to_string(run.signal) + "\n" + run.output +
           (run.error_output.empty() ? "" : "standard error:\n" + run.error_output);
  };
  return "round " + std::to_string(round) + "\n" + describe("first", runs.first) + "\n" +
         describe("second", runs.second);
}

// What a run said, without the line it prints after the banner while it waits for the folder.
inline std::string WithoutWait(const std::string& output) {
  const std::string waited = std::string(kBanner) + kWaiting;
  if (output.rfind(waited, 0) != 0) return output;
  return kBanner + output.substr(waited.size());
}

inline int Upgrades(const TwoRuns& runs) {
  return (WithoutWait(runs.first.output) == kSuccessTranscript) +
         (WithoutWait(runs.second.output) == kSuccessTranscript);
}

inline bool EndedCleanly(const RunResult& run) {
  const std::string output = WithoutWait(run.output);
  return output == kSuccessTranscript || output == kBackupPresentTranscript ||
         output == kMissingFileTranscript ||
         (run.exit_status == 1 &&
          (output.find("QUORVANE.CHP is unchanged.") != std::string::npos ||
           output.find("Your version 1.2 data is in QUORVANE.OLD") != std::string::npos));
}

// The lines of `output`, each without its `line_end`; a line that lacks one, or holds a bare CR
// or LF, is marked so that no expectation on it can hold.
inline std::vector<std::string> Lines(const std::string& output,
                                      const std::string& line_end = "\r\n") {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < output.size();) {
    const std::size_t end = output.find(line_end, start);
    std::string line = output.substr(start, end == std::string::npos ? end : end - start);
    if (end == std::string::npos || line.find_first_of("\r\n") != std::string::npos) {
      line = "<not ended by the line end> " + line;
    }
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + line_end.size();
  }
  return lines;
}

// What a "not ready: " line of a check says after its obstacle's word: what the upgrade says.
inline std::string AfterWord(const std::string& finding) {
  return finding.substr(finding.find(": ") + 2);
}

// The lines that scripts read: the usage, the version, the findings of --check, diagnostics.
inline std::vector<std::string> InterfaceLines(const std::string& output) {
  return Lines(output, InterfaceLineEnd());
}

}  // namespace quorvane::testing
