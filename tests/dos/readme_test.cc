// What README.TXT tells a DOS user to type, typed in DOSBox as it stands there: the recovery that
// follows --check's line for each folder an interrupted or muddled upgrade leaves, and the batch
// file for one directory. The data the user meant to keep must survive each.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "converted_record.h"
#include "dos_drive.h"
#include "dosbox_session.h"
#include "transcripts.h"
#include "upgrade/conversion_day.h"

namespace quorvane::testing {
namespace {

constexpr char kToday[] = "2024-02-29 10:00:00";
const ConversionDay kTodaysDay = DayNumber(2, 29, 2024);

std::vector<std::string> ReadmeLines() {
  std::ifstream in(QUORVANE_DOS_README);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The commands of the first block indented by `indent` blanks after line `from`, without the
// indent; the block ends at the first line that is not so indented.
std::vector<std::string> BlockAfter(const std::vector<std::string>& lines, std::size_t from,
                                    std::size_t indent) {
  const std::string blanks(indent, ' ');
  std::size_t at = from + 1;
  while (at < lines.size() && !(lines[at].starts_with(blanks) && lines[at][indent] != ' ')) {
    // Prose of the entry comes first; the next entry ends the search.
    if (lines[at].starts_with("\"")) return {};
    ++at;
  }
  std::vector<std::string> block;
  for (; at < lines.size() && lines[at].starts_with(blanks) && lines[at][indent] != ' '; ++at) {
    block.push_back(lines[at].substr(indent));
  }
  return block;
}

// The recovery that README.TXT gives for a line of --check: the entry whose quoted start the
// line begins with ("done: ..." for any line that starts "done: ").
struct Recovery {
  bool found = false;
  std::vector<std::string> commands;
};
Recovery RecoveryFor(const std::string& check_line) {
  const std::vector<std::string> lines = ReadmeLines();
  bool in_section = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "After an interrupted upgrade") in_section = true;
    if (!in_section || lines[i].size() < 2 || lines[i][0] != '"' || lines[i].back() != '"') {
      continue;
    }
    std::string start = lines[i].substr(1, lines[i].size() - 2);
    if (start.ends_with("...")) start.resize(start.size() - 3);
    if (check_line.starts_with(start)) return {true, BlockAfter(lines, i, 8)};
  }
  return {};
}

std::vector<std::string> BatchAfter(const std::string& introduction) {
  const std::vector<std::string> lines = ReadmeLines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(introduction) != std::string::npos) return BlockAfter(lines, i, 4);
  }
  return {};
}

std::string Batch(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string WithoutLineEnd(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

DosBoxSetup WithQvupgradeOnThePath() {
  DosBoxSetup setup;
  setup.fake_time = kToday;
  // The recipes and the batch files type QVUPGRAD as a user whose PATH holds it does.
  setup.start_commands = {"SET PATH=C:\\;Z:\\"};
  return setup;
}

TEST(DosReadme, EachRecoveryFollowsTheCheckAndKeepsTheDataTheUserMeantToKeep) {
  SKIP_WITHOUT_DOSBOX();
  const std::vector<std::byte> data = RandomBytes(1380, 121);
  const std::vector<std::byte> stale = RandomBytes(1380, 122);
  const std::vector<std::byte> upgraded = Converted(data, kTodaysDay);
  std::vector<std::byte> changed_since = upgraded;
  for (std::size_t i = 200; i < 260; ++i) changed_since[i] ^= std::byte{0x5A};
  const std::vector<std::byte> unfinished(upgraded.begin(), upgraded.begin() + 700);

  struct Folder {
    const char* name;
    std::vector<std::byte> data_file;  // empty: none
    bool data_file_there;
    std::vector<std::byte> backup;
  };
  const std::vector<Folder> folders = {
      {"RENAMED", {}, false, data},            // stopped after the rename
      {"EMPTY", {}, true, data},               // the new file made, nothing written
      {"HALF", unfinished, true, data},        // the new file written in part
      {"STALE", data, true, stale},            // an old backup beside live 1.2 data
      {"CHANGED", changed_since, true, data},  // 1.4 data changed since its upgrade
  };
  DosDrive c;
  std::vector<DosCase> checks;
  for (const Folder& folder : folders) {
    c.Folder(folder.name);
    if (folder.data_file_there) c.Write(folder.name, "QUORVANE.CHP", folder.data_file);
    c.Write(folder.name, "QUORVANE.OLD", folder.backup);
    checks.push_back({std::string("C:\\") + folder.name, "C:\\QVUPGRAD.EXE --check", {}, {}});
  }
  const std::vector<DosResult> checked = RunInDosBox(c.Root(), checks, WithQvupgradeOnThePath());
  ASSERT_EQ(checked.size(), folders.size());

  // Each folder's recovery, as README.TXT gives it for the line --check printed there, and the
  // check once more afterwards.
  std::vector<DosCase> recoveries;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const std::string line = WithoutLineEnd(checked[i].output);
    const Recovery recovery = RecoveryFor(line);
    EXPECT_TRUE(recovery.found) << folders[i].name << ": README.TXT has nothing for " << line;
    recoveries.push_back(
        {std::string("C:\\") + folders[i].name, "C:\\QVUPGRAD.EXE --check", recovery.commands, {}});
  }
  const std::vector<DosResult> after = RunInDosBox(c.Root(), recoveries, WithQvupgradeOnThePath());
  ASSERT_EQ(after.size(), folders.size());

  // Where the version 1.2 data was in QUORVANE.OLD alone, or beside an unfinished new file, it
  // is upgraded now; the stale backup is kept apart; 1.4 data beside a backup is not touched.
  for (const char* name : {"RENAMED", "EMPTY", "HALF"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(c.Read(name, "QUORVANE.OLD"), data);
    EXPECT_EQ(c.Read(name, "QUORVANE.CHP"), upgraded);
  }
  EXPECT_EQ(c.Read("STALE", "QUORVANE.OLD"), data);
  EXPECT_EQ(c.Read("STALE", "QUORVANE.CHP"), upgraded);
  EXPECT_EQ(c.Read("QVSTALE", "QUORVANE.OLD"), stale);
  EXPECT_EQ(c.Read("CHANGED", "QUORVANE.CHP"), changed_since);
  EXPECT_EQ(c.Read("CHANGED", "QUORVANE.OLD"), data);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(after[i].output.starts_with("done: "))
        << folders[i].name << ": " << after[i].output;
  }
  EXPECT_EQ(after[4].output, checked[4].output);
}

// UPGRADE.BAT as README.TXT gives it, twice on a ready directory, which it upgrades and then
// finds done, and on one that is not ready, where it stops and changes nothing. (ALL.BAT's FOR
// loop runs on FreeDOS: DOSBox's shell has no FOR.)
TEST(DosReadme, TheBatchFileUpgradesAReadyDirectorySkipsADoneOneAndStopsAtOneNotReady) {
  SKIP_WITHOUT_DOSBOX();
  const std::vector<std::string> one = BatchAfter("UPGRADE.BAT, for one directory");
  ASSERT_FALSE(one.empty());
  DosDrive c;
  const std::vector<std::byte> data = RandomBytes(1380, 131);
  const std::vector<std::byte> stale = RandomBytes(1380, 132);
  c.Write("READY", "QUORVANE.CHP", data);
  c.Write("STALE", "QUORVANE.CHP", data);
  c.Write("STALE", "QUORVANE.OLD", stale);
  std::ofstream(c.Root() + "/UPGRADE.BAT", std::ios::binary) << Batch(one);
  const std::string stop_line = "ECHO [%QVSTOP%] > C:\\R\\STOP";
  const std::vector<DosCase> cases = {
      {"C:\\", "ECHO", {"CALL UPGRADE.BAT C:\\READY"}, {stop_line + "1.TXT"}},
      {"C:\\", "ECHO", {"CALL UPGRADE.BAT C:\\READY"}, {stop_line + "2.TXT"}},
      {"C:\\", "ECHO", {"CALL UPGRADE.BAT C:\\STALE"}, {stop_line + "3.TXT"}},
  };
  const std::vector<DosResult> runs = RunInDosBox(c.Root(), cases, WithQvupgradeOnThePath());
  ASSERT_EQ(runs.size(), cases.size());
  const auto stopped = [&](int n) {
    const std::vector<std::byte> bytes = c.Read("R", "STOP" + std::to_string(n) + ".TXT");
    return WithoutLineEnd(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  };
  EXPECT_EQ(stopped(1), "[]");
  EXPECT_EQ(stopped(2), "[]");
  EXPECT_EQ(c.Read("READY", "QUORVANE.OLD"), data);
  EXPECT_EQ(c.Read("READY", "QUORVANE.CHP"), Converted(data, kTodaysDay));
  // The second call found READY done and left even its log as the first run wrote it.
  const std::vector<std::byte> log = c.Read("READY", "UPGRADE.LOG");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(log.data()), log.size()), kSuccessTranscript);
  EXPECT_EQ(stopped(3), "[C:\\STALE]");
  EXPECT_EQ(c.Names("STALE"), (std::vector<std::string>{"QUORVANE.CHP", "QUORVANE.OLD"}));
  EXPECT_EQ(c.Read("STALE", "QUORVANE.CHP"), data);
  EXPECT_EQ(c.Read("STALE", "QUORVANE.OLD"), stale);
}

}  // namespace
}  // namespace quorvane::testing
