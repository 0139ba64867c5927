// What --check says of each state a folder can be in before, after and between upgrades: its
// one line (or lines), its exit status, and a folder left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "e2e_support.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

// Lays out data files and backups in scratch folders, runs the utility there with --check, and
// compares its lines, its exit status and the folder's contents with what the state calls for. A
// table drives the first test: each entry prepares a fresh folder and names its answer, with
// status 0 for ready, 3 for done and 1 for not ready. The two tests after it also run the upgrade
// itself and check again. The two byte vectors here have the length of a version 1.2 file and must
// differ, or the cases that mix them would lose their meaning.
const std::vector<std::byte> kData = RandomBytes(1380, 71);
const std::vector<std::byte> kOtherData = RandomBytes(1380, 72);
// A fixed day for the conversions that the cases write by hand, so that they do not depend on the
// day of the run. The check has to accept it as a finished upgrade all the same.
constexpr ConversionDay kSomeDay = 4321;

// The count must not exceed the size of the bytes, because the end is computed without a check.
// Cutting a conversion this way gives what a halted write leaves, such as 700 of its 1382 bytes.
std::vector<std::byte> FirstBytes(const std::vector<std::byte>& bytes, std::size_t count) {
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count)};
}

constexpr char kDone[] =
    "done: QUORVANE.CHP is upgraded to version 1.4 already; QUORVANE.OLD keeps the version 1.2 "
    "data.";
// Expected whenever QUORVANE.CHP is a proper start of the backup's conversion, whether it has 0,
// 99, 120 or 700 bytes. The advice to delete it holds because the backup still has the data.
constexpr char kUnfinished[] =
    "not ready: interrupted: QUORVANE.CHP is an unfinished new file beside QUORVANE.OLD, as an "
    "interrupted "
    "upgrade leaves them: delete it, rename QUORVANE.OLD to QUORVANE.CHP, then run the upgrade "
    "again.";
// The length is part of the text, so this fits only cases whose QUORVANE.CHP has the full 1380
// bytes.
constexpr char kStale[] =
    "not ready: stale-backup: QUORVANE.OLD already exists, a stale backup beside a version 1.2 "
    "QUORVANE.CHP "
    "(1380 bytes) that is not its upgrade: move QUORVANE.OLD away, then run the upgrade again.";

// The length is that of QUORVANE.CHP, not of the backup. The line gives no advice to delete or
// rename, as neither file is known to be expendable.
std::string NotItsUpgrade(std::size_t length) {
  return "not ready: other-backup: QUORVANE.OLD already exists, and QUORVANE.CHP (" +
         std::to_string(length) +
         " bytes) is not its upgrade: keep both until you know which one holds your data.";
}

// One folder state and its answer. The status also decides how the lines are compared: with 1 they
// need only be the first lines of the output, with 0 or 3 they must be all of it.
struct StateCase {
  std::string what;
  std::function<void(const ScratchFolder&)> prepare;
  int exit_status;
  std::vector<std::string> lines;  // every line, or the first ones where more obstacles follow
};

TEST(CheckStates, EachStateHasItsStatusAndItsLine) {
  const std::vector<StateCase> cases = {
      {"a version 1.2 data file",
       [](const auto& folder) { folder.Write("QUORVANE.CHP", kData); },
       0,
       {"ready: QUORVANE.CHP would be upgraded to version 1.4."}},
      {"a data file in lower case",
       [](const auto& folder) { folder.Write("quorvane.chp", kData); },
       0,
       {"ready: quorvane.chp would be upgraded to version 1.4."}},
      {"a version 1.4 data file with no backup beside it",
       [](const auto& folder) { folder.Write("QUORVANE.CHP", Converted(kData, kSomeDay)); },
       1,
       {"not ready: size: QUORVANE.CHP is 1382 bytes long, not the 1380 bytes of a version 1.2 "
        "data "
        "file: it may be version 1.4 already, which an upgrade would garble."}},
      {"a short data file with no backup beside it",
       [](const auto& folder) { folder.Write("QUORVANE.CHP", FirstBytes(kData, 500)); },
       1,
       {"not ready: size: QUORVANE.CHP is 500 bytes long, not the 1380 bytes of a version 1.2 data "
        "file: make sure that it is one before you upgrade it."}},
      {"an upgrade made on another day",
       [](const auto& folder) {
         folder.Write("QUORVANE.OLD", kData);
         folder.Write("QUORVANE.CHP", Converted(kData, kSomeDay));
       },
       3,
       {kDone}},
      {"an upgrade of a short version 1.2 file",
       [](const auto& folder) {
         // The backup has only 300 bytes, so the check cannot demand a full 1380-byte backup
         // before it says done; it has to match the conversion of what is there.
         folder.Write("QUORVANE.OLD", FirstBytes(kData, 300));
         folder.Write("QUORVANE.CHP", Converted(FirstBytes(kData, 300), kSomeDay));
       },
       3,
       {kDone}},
      {"an upgrade of a long file: only its first record counts",
       [](const auto& folder) {
         std::vector<std::byte> longer = kData;
         // Adds 620 bytes after the first 1380. The new file below is the conversion of those 1380
         // alone, so the extra bytes must not count against it.
         longer.resize(2000, std::byte{0x5A});
         folder.Write("QUORVANE.OLD", longer);
         folder.Write("QUORVANE.CHP", Converted(kData, kSomeDay));
       },
       3,
       {kDone}},
      {"an upgrade in lower case names",
       [](const auto& folder) {
         folder.Write("quorvane.old", kData);
         // The two names differ in letter case from each other and from the usual spelling, and
         // the answer must repeat each as it stands in the folder.
         folder.Write("Quorvane.Chp", Converted(kData, kSomeDay));
       },
       3,
       {"done: Quorvane.Chp is upgraded to version 1.4 already; quorvane.old keeps the version "
        "1.2 data."}},
      {"a version 1.4 file changed since the upgrade",
       [](const auto& folder) {
         folder.Write("QUORVANE.OLD", kData);
         std::vector<std::byte> changed = Converted(kData, kSomeDay);
         // Flips one bit and leaves the length at 1382, so that only a comparison of the contents
         // can tell this file from the real upgrade.
         changed[700] ^= std::byte{1};
         folder.Write("QUORVANE.CHP", changed);
       },
       1,
       {NotItsUpgrade(1382)}},
      {"the conversion of another file",
       [](const auto& folder) {
         folder.Write("QUORVANE.OLD", kData);
         folder.Write("QUORVANE.CHP", Converted(kOtherData, kSomeDay));
       },
       1,
       {NotItsUpgrade(1382)}},
      {"the conversion with more after it",
       [](const auto& folder) {
         folder.Write("QUORVANE.OLD", kData);
         std::vector<std::byte> longer = Converted(kData, kSomeDay);
         // Adds 18 zero bytes after a complete conversion. The file is then neither the conversion
         // nor a start of it, so it must not pass as done or as unfinished.
         longer.resize(1400);
         folder.Write("QUORVANE.CHP", longer);
       },
       1,
       {NotItsUpgrade(1400)}},
      {"interrupted: the data only in the backup",
       [](const auto& folder) { folder.Write("QUORVANE.OLD", kData); },
       1,
       {"not ready: interrupted: QUORVANE.CHP file not found, but QUORVANE.OLD is there, as an "
        "interrupted "
        "upgrade leaves it: rename it to QUORVANE.CHP, then run the upgrade again."}},
      {"interrupted: an empty new file",
       [](const auto& folder) {
         folder.Write("QUORVANE.OLD", kData);
         // An empty file is a start of any conversion, so it counts as unfinished and not as a
         // foreign file.
         folder.Write("QUORVANE.CHP", {});
       },
       1,
       {kUnfinished}},
      {"interrupted: a new file written in part, past the stamp",
       [](const auto& folder) {
         folder.Write("QUORVANE.OLD", kData);
         folder.Write("QUORVANE.CHP", FirstBytes(Converted(kData, kSomeDay), 700));
       },
       1,
       {kUnfinished}},
      {"interrupted: a new file that ends inside the stamp",
       [](const auto& folder) {
         folder.Write("QUORVANE.OLD", kData);
         // With the stamp itself cut short, the file holds no complete day to compare by, and
         // still has to be recognised as a start of the conversion.
         folder.Write("QUORVANE.CHP", FirstBytes(Converted(kData, kSomeDay), 99));
       },
       1,
       {kUnfinished}},
      {"a stale backup beside a version 1.2 data file",
       [](const auto& folder) {
         folder.Write("QUORVANE.OLD", kOtherData);
         folder.Write("QUORVANE.CHP", kData);
       },
       1,
       {kStale}},
      {"a copy of the data file as its backup",
       [](const auto& folder) {
         // Equal bytes in both files do not make an upgrade: QUORVANE.CHP is still version 1.2, so
         // the backup is in the way just as one with other data is.
         folder.Write("QUORVANE.OLD", kData);
         folder.Write("QUORVANE.CHP", kData);
       },
       1,
       {kStale}},
      {"a short data file that is no start of the backup's conversion",
       [](const auto& folder) {
         folder.Write("QUORVANE.OLD", kData);
         // Shorter than a conversion, like an unfinished file, but with other bytes. Taking it for
         // unfinished would advise deleting data that the backup does not hold.
         folder.Write("QUORVANE.CHP", FirstBytes(kOtherData, 500));
       },
       1,
       {NotItsUpgrade(500)}},
      {"backups in two letter cases",
       [](const auto& folder) {
         folder.Write("QUORVANE.OLD", kData);
         // Needs a file system that tells letter cases apart; otherwise both names would mean one
         // file. The data file is the right conversion of either backup, yet the answer is not
         // done.
         folder.Write("quorvane.old", kData);
         folder.Write("QUORVANE.CHP", Converted(kData, kSomeDay));
       },
       1,
       {"not ready: spellings: QUORVANE.OLD already exists, in more than one letter case."}},
      {"a folder in the way of the backup beside the upgrade",
       [](const auto& folder) {
         fs::create_directory(folder.PathOf("QUORVANE.OLD"));
         folder.Write("QUORVANE.CHP", Converted(kData, kSomeDay));
       },
       1,
       {"not ready: in-the-way: A directory or other entry named QUORVANE.OLD is in the way."}},
  };
  for (const StateCase& c : cases) {
    ScratchFolder folder;
    c.prepare(folder);
    const auto before = folder.Snapshot();
    RunOptions options;
    options.arguments = {"--check"};
    // Captured apart, so that the check below can show that nothing went to standard error.
    options.error_output_captured = true;
    const RunResult run = RunUtility(folder.Path(), options);
    EXPECT_EQ(run.exit_status, c.exit_status) << c.what << "\n" << run.output;
    EXPECT_EQ(run.error_output, "") << c.what;
    const std::vector<std::string> lines = InterfaceLines(run.output);
    if (c.exit_status == 1) {
      // Must hold before the next line, which takes that many lines from the front. As an ASSERT
      // it ends the whole test, so the cases after a failing one do not run.
      ASSERT_GE(lines.size(), c.lines.size()) << c.what << "\n" << run.output;
      EXPECT_EQ(std::vector(lines.begin(), lines.begin() + std::ssize(c.lines)), c.lines) << c.what;
    } else {
      EXPECT_EQ(lines, c.lines) << c.what;
    }
    EXPECT_EQ(folder.Snapshot(), before) << c.what;
  }
}

// The upgrade itself keeps its transcripts: after it, a check says done, and the upgrade run
// again still finds the backup and succeeds without changing anything.
TEST(CheckStates, AFinishedUpgradeIsDoneAndASecondUpgradeStillFindsTheBackup) {
  ScratchFolder folder;
  folder.Write("QUORVANE.CHP", kData);
  ExpectUpgradeThenBackupFound(folder, kData);
  // Taken after the upgrade runs, so that the last comparison tests the check alone.
  const auto after = folder.Snapshot();
  RunOptions options;
  options.arguments = {"--check"};
  const RunResult check = RunUtility(folder.Path(), options);
  EXPECT_EQ(check.exit_status, 3);
  // Compares the whole output, so a second line would fail here too.
  EXPECT_EQ(check.output, kDone + InterfaceLineEnd());
  EXPECT_EQ(folder.Snapshot(), after);
}

// Following the line of an interrupted upgrade leads to a finished one.
TEST(CheckStates, TheRecoveryThatAnInterruptedUpgradeNamesLeadsToDone) {
  ScratchFolder folder;
  folder.Write("QUORVANE.OLD", kData);
  folder.Write("QUORVANE.CHP", FirstBytes(Converted(kData, kSomeDay), 120));
  RunOptions check;
  check.arguments = {"--check"};
  EXPECT_EQ(RunUtility(folder.Path(), check).output, kUnfinished + InterfaceLineEnd());
  // Follows the two steps in the order the line gives them: the partial file goes first, then the
  // backup, the only complete copy, takes its name.
  fs::remove(folder.PathOf("QUORVANE.CHP"));
  fs::rename(folder.PathOf("QUORVANE.OLD"), folder.PathOf("QUORVANE.CHP"));
  // Shows that the recovery alone makes the folder ready, before the upgrade changes it again.
  EXPECT_EQ(RunUtility(folder.Path(), check).exit_status, 0);
  EXPECT_EQ(RunUtility(folder.Path()).output, kSuccessTranscript);
  EXPECT_TRUE(IsConverted(folder, kData));
  EXPECT_EQ(RunUtility(folder.Path(), check).exit_status, 3);
}

}  // namespace
}  // namespace quorvane::testing
