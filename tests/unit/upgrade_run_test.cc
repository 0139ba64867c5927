/*
 * Runs the data file upgrade against a fake host and checks the console text, the exit status, the
 * bytes left in the folder and the open handles. A test fills the fake's entries, may schedule
 * failures or outside changes through calls such as FailCall or BeforeCall, and then runs; the
 * schedule has to stand before the run starts. The sweeps over faults first make a clean run to
 * learn how often a kind of call occurs, then repeat it in a fresh rig for each occurrence.
 */
#include "upgrade/upgrade_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "converted_record.h"
#include "fake_host.h"
#include "run_rig.h"
#include "scratch_folder.h"
#include "transcripts.h"
#include "upgrade/conversion_day.h"

namespace quorvane {
namespace {

using testing::Converted;
using testing::FakeHost;
using ::testing::HasSubstr;
using testing::HostCall;
using testing::kBackupPresentTranscript;
using testing::kBanner;
using testing::kComplete;
using testing::kMissingFileTranscript;
using testing::kRenaming;
using testing::kSuccessTranscript;
using testing::kUnchanged;
using testing::kUpdating;
using testing::RandomBytes;

using testing::Rig;

// GoogleTest builds a new fixture for each test. Tests that need several runs make further Rig
// objects in their bodies, because a second run on the same rig would start from the folder the
// first one left.
class UpgradeRunTest : public ::testing::Test {
 protected:
  // Must stay above host: members are initialized in declaration order, and the reference below
  // binds to a part of this object.
  Rig rig;
  FakeHost& host = rig.host;

  // Passing no mode runs the upgrade; tests of the check call rig.Run with RunMode::kCheck
  // instead.
  ExitStatus Run() { return rig.Run(); }
  // Follows the iteration order of host.entries. Expectations compare the whole vector, with
  // QUORVANE.CHP before QUORVANE.OLD, so a leftover extra file fails them too.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& [name, entry] : host.entries) names.push_back(name);
    return names;
  }
};

TEST_F(UpgradeRunTest, UpgradesTheDataFileAndKeepsTheOldOneWhole) {
  // 1380 bytes is as much as a run reads from the data file, as the "read 5 1380" line in the call
  // order test shows.
  const std::vector<std::byte> data = RandomBytes(1380, 1);
  host.entries["QUORVANE.CHP"] = {.bytes = data};
  host.today = {12, 22, 2026};
  EXPECT_EQ(Run(), ExitStatus::kSuccess);
  EXPECT_EQ(host.output, kSuccessTranscript);
  // Comparing the whole vector also fails on a second clear, not just on another value.
  EXPECT_EQ(host.screen_clears, std::vector<std::uint8_t>{0x07});
  EXPECT_EQ(Names(), (std::vector<std::string>{"QUORVANE.CHP", "QUORVANE.OLD"}));
  EXPECT_EQ(host.Bytes("QUORVANE.OLD"), data);
  // 13134 is the day number that belongs to the date set above, 12/22/2026. Being written out, it
  // checks the date arithmetic without calling DayNumber.
  EXPECT_EQ(host.Bytes("QUORVANE.CHP"), Converted(data, 13134));
  EXPECT_EQ(host.OpenHandles(), 0);
}

// DOS 2 knows no sharing modes, which an open that asks for one would fail on.
TEST_F(UpgradeRunTest, OnDos2OpensTheDataFileWithoutASharingRequestAndUpgrades) {
  const std::vector<std::byte> data = RandomBytes(1380, 4);
  host.entries["QUORVANE.CHP"] = {.bytes = data};
  host.dos_major_version = 2;
  host.today = {12, 22, 2026};
  EXPECT_EQ(Run(), ExitStatus::kSuccess);
  EXPECT_EQ(host.output, kSuccessTranscript);
  // With the fake's default DOS version the same log line ends in "sharing 16", as the call order
  // test expects; here the request has to be 0.
  EXPECT_NE(std::find(host.log.begin(), host.log.end(), "open QUORVANE.CHP access 0 sharing 0"),
            host.log.end());
  EXPECT_EQ(host.Bytes("QUORVANE.OLD"), data);
  EXPECT_EQ(host.Bytes("QUORVANE.CHP"), Converted(data, 13134));
}

// The kind of call a line of the fake's log records: its first word.
std::string KindOf(const std::string& line) { return line.substr(0, line.find(' ')); }

// Where the last line of `log` of that kind stands; -1 when there is none.
std::ptrdiff_t LastOfKind(const std::vector<std::string>& log, const std::string& kind) {
  // Searches from the back, so that the first match met is the last one in the log.
  const auto last = std::find_if(log.rbegin(), log.rend(),
                                 [&](const std::string& line) { return KindOf(line) == kind; });
  // base() of a reverse iterator points one past the element it stands for, hence the minus one.
  // With a match at index 3, base() is at 4 and the result is 3; with no match, last is rend(),
  // its base() is begin(), and the result is -1.
  return std::distance(log.begin(), last.base()) - 1;
}

// In the expected lines, handle 5 is the data file, opened before the rename, and 6 is the new
// file. The backup is read through 5, not reopened by name, and the "same" calls ask whether a
// name still leads to the file behind a handle. 1380 bytes read become 1382 written.
TEST_F(UpgradeRunTest, MakesItsCallsInTheirOrderInsideTheHeldInterval) {
  host.entries["QUORVANE.CHP"] = {.bytes = RandomBytes(1380, 2)};
  Run();
  // The checks come before the hold, and every change inside it. Calls of the kinds not named
  // here (seeks, lengths, prints) may come anywhere between them.
  const std::vector<std::string> in_order = {"today",
                                             "lock take",
                                             "survey QUORVANE.CHP QUORVANE.OLD",
                                             "open QUORVANE.CHP access 0 sharing 16",
                                             "access 5",
                                             "hold",
                                             "rename QUORVANE.CHP QUORVANE.OLD",
                                             "same 5 QUORVANE.OLD",
                                             "create QUORVANE.CHP new like 5",
                                             "length 5",
                                             "read 5 1380",
                                             "write 6 1382",
                                             "same 5 QUORVANE.OLD",
                                             "same 6 QUORVANE.CHP",
                                             "close 6",
                                             "close 5",
                                             "release"};
  std::set<std::string> kinds;
  // A one-word line such as "hold" has no space: find returns npos and substr keeps the whole
  // line, so the kind is "hold" itself.
  for (const std::string& line : in_order) kinds.insert(KindOf(line));
  std::vector<std::string> calls_of_those_kinds;
  for (const std::string& line : host.log) {
    // Filters by kind, not by whole line, so an unexpected second rename or a call on another
    // handle stays in the list and breaks the comparison.
    if (kinds.contains(KindOf(line))) calls_of_those_kinds.push_back(line);
  }
  EXPECT_EQ(calls_of_those_kinds, in_order);
  // The closing line is printed inside the held interval, after the files are closed.
  ASSERT_FALSE(host.log.empty());
  // Calling back() on an empty vector is undefined, which is why the assertion above has to stop
  // the test first.
  EXPECT_EQ(host.log.back(), "release");
  // Had the run printed nothing, LastOfKind would give -1 for "print" and the comparison would
  // fail, so a missing closing line can't slip through here.
  EXPECT_GT(LastOfKind(host.log, "print"), LastOfKind(host.log, "close"));
}

// These endings count as kSuccess although no upgrade was made, so a caller can't tell them from a
// finished upgrade by the status; the transcript makes the difference.
TEST_F(UpgradeRunTest, PreconditionFailuresChangeNothingAndEndWithStatusZero) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    const std::string& transcript;
  };
  const Case cases[] = {
      {"nothing", {}, kMissingFileTranscript},
      {"backup only", {"QUORVANE.OLD"}, kMissingFileTranscript},
      {"both", {"QUORVANE.CHP", "QUORVANE.OLD"}, kBackupPresentTranscript},
  };
  for (const Case& c : cases) {
    Rig fresh_rig;
    FakeHost& fresh = fresh_rig.host;
    for (const std::string& name : c.names) fresh.entries[name] = {.bytes = RandomBytes(10, 3)};
    // A copy, taken before the run, so that changes the run makes to the folder don't reach it.
    const auto before = fresh.entries;
    EXPECT_EQ(fresh_rig.Run(), ExitStatus::kSuccess) << c.what;
    EXPECT_EQ(fresh.output, c.transcript) << c.what;
    // The count catches a file that was added or lost; the loop below catches changed bytes in the
    // files that were there before.
    EXPECT_EQ(fresh.entries.size(), before.size()) << c.what;
    for (const auto& [name, entry] : before) EXPECT_EQ(fresh.Bytes(name), entry.bytes) << c.what;
  }
}

TEST_F(UpgradeRunTest, ConvertsShortAndLongFilesAsFarAsTheyGo) {
  // The sizes lie on both sides of the 1380 bytes that a run reads: empty, short, one byte under,
  // two bytes over, and well over. The backup must keep the full length even where the conversion
  // needs less.
  for (const std::size_t size : {0u, 100u, 1379u, 1382u, 2000u}) {
    const std::vector<std::byte> data = RandomBytes(size, static_cast<unsigned>(size));
    Rig fresh_rig(data);
    FakeHost& fresh = fresh_rig.host;
    EXPECT_EQ(fresh_rig.Run(), ExitStatus::kSuccess) << size;
    EXPECT_EQ(fresh.output, kSuccessTranscript) << size;
    EXPECT_EQ(fresh.Bytes("QUORVANE.OLD"), data) << size;
    // No date is set in this test, so the fake's own default applies, and the expected day number
    // is the one for June 15, 1993. Tests that set host.today expect a different number.
    EXPECT_EQ(fresh.Bytes("QUORVANE.CHP"), Converted(data, DayNumber(6, 15, 1993))) << size;
  }
}

// After any failure the folder is as it was, or fully converted; "complete" only in the latter.
void ExpectWholeOutcome(FakeHost& fresh, ExitStatus status, const std::vector<std::byte>& data,
                        const std::string& context) {
  // The contains checks come first, so that bytes are compared only under names that exist. Both
  // files have to match in full: a converted data file without its intact backup doesn't count.
  const bool converted = fresh.entries.contains("QUORVANE.OLD") &&
                         fresh.entries.contains("QUORVANE.CHP") &&
                         fresh.Bytes("QUORVANE.OLD") == data &&
                         fresh.Bytes("QUORVANE.CHP") == Converted(data, DayNumber(6, 15, 1993));
  // A size of exactly one rules out leftovers, such as an unfinished new file or a backup beside
  // the old data. It also makes this state and the converted one exclude each other.
  const bool unchanged = fresh.entries.size() == 1 && fresh.entries.contains("QUORVANE.CHP") &&
                         fresh.Bytes("QUORVANE.CHP") == data;
  const bool said_complete = fresh.output.find(kComplete) != std::string::npos;
  EXPECT_TRUE(converted || unchanged) << context << "\n" << fresh.output;
  // A failed console write may swallow the closing line itself, never the other way round.
  EXPECT_TRUE(converted || !said_complete) << context << "\n" << fresh.output;
  // The status follows the folder and not the fault: a run that hit an error but still left both
  // files right must report success, and an undone one must report failure.
  EXPECT_EQ(status, converted ? ExitStatus::kSuccess : ExitStatus::kFailure) << context;
  // An undone run must also tell the user that the data file is as it was. After a converted
  // outcome no such line is asked for.
  if (!converted) {
    EXPECT_THAT(fresh.output, HasSubstr(kUnchanged)) << context;
  }
}

// Covers single faults. When an undo step fails on top of the first error, the folder can end in a
// state that ExpectWholeOutcome rejects; WhenTheUndoFailsTooItSaysWhereTheDataIs covers that.
TEST_F(UpgradeRunTest, AFaultAtAnySingleHostCallLosesNothing) {
  const std::vector<std::byte> data = RandomBytes(1380, 4);
  host.entries["QUORVANE.CHP"] = {.bytes = data};
  Run();
  // The clean run supplies the loop bounds below. The assertion guards against a run that stopped
  // early, which would leave the loops little or nothing to do.
  const int calls_in_a_run = host.TotalCalls();
  ASSERT_GT(calls_in_a_run, 10);
  const HostCall kinds[] = {HostCall::kRenameFile, HostCall::kOpenFile,   HostCall::kCreateFile,
                            HostCall::kCloseFile,  HostCall::kSeekFile,   HostCall::kReadFile,
                            HostCall::kWriteFile,  HostCall::kIsSameFile, HostCall::kFileLength};
  for (const HostCall kind : kinds) {
    // Counts from 1 up to the number of calls of this kind in the clean run. The rerun starts from
    // the same data, so it should reach the chosen occurrence before anything differs.
    for (int occurrence = 1; occurrence <= host.CallCount(kind); ++occurrence) {
      Rig fresh_rig(data);
      FakeHost& fresh = fresh_rig.host;
      // The pair is the DOS error and the host's own cause behind it. Messages show both: this one
      // appears as "error 31 (fake cause 5)".
      fresh.FailCall(kind, occurrence, {kDosGeneralFailure, 5});
      const ExitStatus status = fresh_rig.Run();
      const std::string context =
          "call kind " + std::to_string(static_cast<int>(kind)) + " #" + std::to_string(occurrence);
      ExpectWholeOutcome(fresh, status, data, context);
      EXPECT_EQ(fresh.OpenHandles(), 0) << context;
    }
  }
}

// A check reads both files of a finished upgrade to tell it from the rest; a failure of any of
// its calls must never pass for an answer it did not reach.
TEST_F(UpgradeRunTest, ACheckOfAFinishedUpgradeSaysDoneOrNotReadyWhateverCallFails) {
  const std::vector<std::byte> data = RandomBytes(1380, 8);
  // Builds the folder of a finished upgrade without running one, so the check is tested on its
  // own. The 2024 is a day number, like 13134 elsewhere, not a year.
  const auto prepare = [&](FakeHost& fake) {
    fake.entries["QUORVANE.OLD"] = {.bytes = data};
    fake.entries["QUORVANE.CHP"] = {.bytes = Converted(data, 2024)};
  };
  // Lines of a check end in a bare "\n", while those of an upgrade end in "\r\n".
  const std::string done =
      "done: QUORVANE.CHP is upgraded to version 1.4 already; QUORVANE.OLD keeps the version 1.2 "
      "data.\n";
  prepare(host);
  const auto before = host.entries;
  // Has to hold before the sweep: the call counts are worth using only if this run went through
  // the whole check.
  ASSERT_EQ(rig.Run(RunMode::kCheck), ExitStatus::kAlreadyDone);
  EXPECT_EQ(host.output, done);
  const HostCall kinds[] = {HostCall::kSurveyFolder, HostCall::kOpenFile, HostCall::kFileLength,
                            HostCall::kSeekFile,     HostCall::kReadFile, HostCall::kCloseFile};
  for (const HostCall kind : kinds) {
    // Without this, a kind that the check no longer uses would make the inner loop run zero times
    // and pass unnoticed.
    ASSERT_GT(host.CallCount(kind), 0) << static_cast<int>(kind);
    for (int occurrence = 1; occurrence <= host.CallCount(kind); ++occurrence) {
      Rig fresh_rig;
      FakeHost& fresh = fresh_rig.host;
      prepare(fresh);
      fresh.FailCall(kind, occurrence, {kDosGeneralFailure, 5});
      const ExitStatus status = fresh_rig.Run(RunMode::kCheck);
      const std::string context =
          "call kind " + std::to_string(static_cast<int>(kind)) + " #" + std::to_string(occurrence);
      // Both endings are allowed, since not every fault need spoil the answer. What is ruled out
      // is a mixture: the done status with other text, or a failure whose text contains "done: ".
      if (status == ExitStatus::kAlreadyDone) {
        EXPECT_EQ(fresh.output, done) << context;
      } else {
        EXPECT_EQ(status, ExitStatus::kFailure) << context;
        EXPECT_THAT(fresh.output, ::testing::StartsWith("not ready: ")) << context;
        EXPECT_EQ(fresh.output.find("done: "), std::string::npos) << context;
      }
      // A check must leave the folder alone, also when one of its calls fails.
      EXPECT_EQ(fresh.entries.size(), before.size()) << context;
      EXPECT_EQ(fresh.Bytes("QUORVANE.CHP"), before.at("QUORVANE.CHP").bytes) << context;
      EXPECT_EQ(fresh.Bytes("QUORVANE.OLD"), before.at("QUORVANE.OLD").bytes) << context;
      EXPECT_EQ(fresh.OpenHandles(), 0) << context;
    }
  }
}

TEST_F(UpgradeRunTest, AFullDiskUndoesTheUpgrade) {
  const std::vector<std::byte> data = RandomBytes(1380, 5);
  host.entries["QUORVANE.CHP"] = {.bytes = data};
  // Too little for the 1382 bytes of the new file, so the rename and the create succeed and the
  // write fails. The undo then has to remove the new file before it can rename the backup to the
  // data file's name.
  host.free_space = 1000;
  EXPECT_EQ(Run(), ExitStatus::kFailure);
  EXPECT_EQ(host.output, std::string(kBanner) + kRenaming + kUpdating +
                             "Could not write QUORVANE.CHP: error 61 (fake cause 28).\r\n" +
                             kUnchanged);
  EXPECT_EQ(Names(), std::vector<std::string>{"QUORVANE.CHP"});
  EXPECT_EQ(host.Bytes("QUORVANE.CHP"), data);
}

TEST_F(UpgradeRunTest, ABackupDirectoryInTheWayStopsTheRunBeforeAnythingIsWritten) {
  const std::vector<std::byte> data = RandomBytes(1380, 6);
  host.entries["QUORVANE.CHP"] = {.bytes = data};
  // An ordinary file of this name ends the run early with kBackupPresentTranscript. A directory
  // gets past that stage, and it is the rename that fails on it.
  host.entries["QUORVANE.OLD"] = {.bytes = {}, .directory = true};
  EXPECT_EQ(Run(), ExitStatus::kFailure);
  EXPECT_EQ(host.output,
            std::string(kBanner) + kRenaming +
                "Could not rename QUORVANE.CHP to QUORVANE.OLD: error 5 (fake cause 17).\r\n" +
                kUnchanged);
  EXPECT_EQ(host.Bytes("QUORVANE.CHP"), data);
  // Searches the log, because the unchanged bytes alone would not show a write that was undone
  // later.
  for (const std::string& line : host.log) EXPECT_THAT(line, ::testing::Not(HasSubstr("write")));
}

TEST_F(UpgradeRunTest, WhenTheUndoFailsTooItSaysWhereTheDataIs) {
  const std::vector<std::byte> data = RandomBytes(1380, 7);
  {
    // The new file cannot be removed: the data stays in the backup beside it.
    host.entries["QUORVANE.CHP"] = {.bytes = data};
    // Makes the write fail, which starts the undo; the failure scheduled next then stops the undo
    // at its first step.
    host.free_space = 0;
    host.FailCall(HostCall::kRemoveFile, 1, {kDosAccessDenied, 13});
    EXPECT_EQ(Run(), ExitStatus::kFailure);
    EXPECT_THAT(
        host.output,
        HasSubstr(
            "Could not write QUORVANE.CHP: error 61 (fake cause 28).\r\n"
            "Could not remove the unfinished QUORVANE.CHP: error 5 (fake cause 13).\r\n"
            "Your version 1.2 data is in QUORVANE.OLD; QUORVANE.CHP is an unfinished new file.\r\n"
            "Delete QUORVANE.CHP, rename QUORVANE.OLD to QUORVANE.CHP, then run the upgrade "
            "again.\r\n"
            "Program Aborted...\r\n"));
    // The old data must still be whole under the name that the message gives.
    EXPECT_EQ(host.Bytes("QUORVANE.OLD"), data);
  }
  Rig fresh_rig(data);
  FakeHost& fresh = fresh_rig.host;
  // With the create failing there is no new file to remove, so the advice leaves out the deletion
  // that the first scenario asks for.
  fresh.FailCall(HostCall::kCreateFile, 1, {kDosAccessDenied, 13});
  // The first rename makes the backup and must succeed; the second is the undo putting it back.
  fresh.FailCall(HostCall::kRenameFile, 2, {kDosGeneralFailure, 5});
  EXPECT_EQ(fresh_rig.Run(), ExitStatus::kFailure);
  EXPECT_THAT(
      fresh.output,
      HasSubstr("Could not create QUORVANE.CHP: error 5 (fake cause 13).\r\n"
                "Could not rename QUORVANE.OLD back to QUORVANE.CHP: error 31 (fake cause 5).\r\n"
                "Your version 1.2 data is in QUORVANE.OLD.\r\n"
                "Rename QUORVANE.OLD to QUORVANE.CHP, then run the upgrade again.\r\n"
                "Program Aborted...\r\n"));
  EXPECT_EQ(fresh.Bytes("QUORVANE.OLD"), data);
  EXPECT_FALSE(fresh.entries.contains("QUORVANE.CHP"));
}

// Another program's file in the backup's place is never renamed back, and no line says that
// the data is in it.
TEST_F(UpgradeRunTest, ABackupReplacedByAnotherProgramIsNeverCalledTheData) {
  const std::vector<std::byte> data = RandomBytes(1380, 11);
  // Shared by both cases. It stands before the lines that say where the data is, and its place in
  // the expected text is checked too.
  constexpr char kTakenAway[] =
      "Another program replaced or moved QUORVANE.OLD during the upgrade; it was not renamed "
      "back.\r\n";
  struct Case {
    const char* what;
    std::function<void(FakeHost&)> replace;  // puts another program's file in the backup's place
    bool remove_fails;                       // the unfinished new file cannot be removed
    std::string expected;            // after the banner and the renaming line
    std::vector<std::string> names;  // left in the folder
  };
  // The two cases sit on either side of the create. In the first, the identity check straight
  // after the rename already fails, so there is no kUpdating line and no new file. In the second,
  // that check passes and the file is swapped later.
  const Case cases[] = {
      {"right after the rename",
       [](FakeHost& fake) { fake.replaced_from_identity_check = 1; },
       false,
       std::string("QUORVANE.OLD is not the file that was checked: another program changed the "
                   "folder during the upgrade.\r\n") +
           kTakenAway +
           "Your version 1.2 data is no longer in this folder under QUORVANE.OLD: restore "
           "QUORVANE.CHP from a copy.\r\nProgram Aborted...\r\n",
       {"QUORVANE.OLD"}},
      {"after the create, with a new file that cannot be removed",
       [](FakeHost& fake) {
         // The inner action runs later, during the run, when replace has long returned. Its
         // capture stays valid because it refers to the host inside the Rig, which lives until the
         // end of the loop pass.
         fake.BeforeCall(HostCall::kReadFile, 1, [&fake] {
           fake.RemoveAsAnotherProgram("QUORVANE.OLD");
           // The same length as the real data but other contents, so a comparison of sizes could
           // not tell the two files apart.
           fake.entries["QUORVANE.OLD"] = {.bytes = RandomBytes(1380, 17)};
         });
       },
       true,
       std::string(kUpdating) + "Could not write QUORVANE.CHP: error 61 (fake cause 28).\r\n" +
           "Could not remove the unfinished QUORVANE.CHP: error 5 (fake cause 13).\r\n" +
           kTakenAway +
           "Your version 1.2 data is no longer in this folder under QUORVANE.OLD; QUORVANE.CHP "
           "is an unfinished new file.\r\n"
           "Delete QUORVANE.CHP, then restore QUORVANE.CHP from a copy.\r\n"
           "Program Aborted...\r\n",
       {"QUORVANE.CHP", "QUORVANE.OLD"}},
  };
  for (const Case& c : cases) {
    Rig fresh(data);
    // Makes the write fail in the second case. The first case ends before it writes anything, so
    // there it has no effect.
    fresh.host.free_space = 0;
    c.replace(fresh.host);
    if (c.remove_fails) fresh.host.FailCall(HostCall::kRemoveFile, 1, {kDosAccessDenied, 13});
    EXPECT_EQ(fresh.Run(), ExitStatus::kFailure) << c.what;
    EXPECT_EQ(fresh.host.output, std::string(kBanner) + kRenaming + c.expected) << c.what;
    std::vector<std::string> names;
    for (const auto& [name, entry] : fresh.host.entries) names.push_back(name);
    EXPECT_EQ(names, c.names) << c.what;
    for (const std::string& line : fresh.host.log) {
      // Compares the whole line because the forward rename, which has the same two names in the
      // other order, is expected in the log.
      EXPECT_NE(line, "rename QUORVANE.OLD QUORVANE.CHP") << c.what;
    }
  }
}

// Another program changes the folder while the upgrade runs (a person following the advice of a
// check made in the meantime): the closing line comes only while the backup is the file that
// was checked and the data file the one that was written, and the undo touches neither name
// once it holds another file.
TEST_F(UpgradeRunTest, TheUpgradeSaysCompleteOnlyWhileTheFolderHoldsWhatItMade) {
  const std::vector<std::byte> data = RandomBytes(1380, 13);
  const std::string backup_changed =
      "QUORVANE.OLD is not the file that was checked: another program changed the folder during "
      "the upgrade.\r\n";
  // The expected text and names differ by what the undo can still do, but in each case the old
  // bytes must survive under the name given last.
  struct Case {
    const char* what;
    std::function<void(FakeHost&)> meanwhile;  // just before the backup is read
    std::string expected;                      // after the banner and the renaming line
    std::vector<std::string> names;            // left in the folder
    const char* holding_the_data;              // the name that holds the version 1.2 bytes
  };
  const Case cases[] = {
      {"the new file deleted and the backup renamed back",
       [](FakeHost& fake) {
         // The folder now looks as if the advice had been followed by hand. QUORVANE.OLD is gone,
         // so the check of the backup fails, yet QUORVANE.CHP is the file that was checked, so the
         // run may call it unchanged and has nothing to rename.
         fake.RemoveAsAnotherProgram("QUORVANE.CHP");
         fake.RenameAsAnotherProgram("QUORVANE.OLD", "QUORVANE.CHP");
       },
       kUpdating + backup_changed + kUnchanged,
       {"QUORVANE.CHP"},
       "QUORVANE.CHP"},
      {"only the new file deleted",
       [](FakeHost& fake) { fake.RemoveAsAnotherProgram("QUORVANE.CHP"); },
       std::string(kUpdating) +
           "QUORVANE.CHP is not the file that this upgrade wrote: another program changed the "
           "folder during the upgrade.\r\n" +
           kUnchanged,
       {"QUORVANE.CHP"},
       "QUORVANE.CHP"},
      {"the backup moved away",
       [](FakeHost& fake) { fake.RenameAsAnotherProgram("QUORVANE.OLD", "SAVED.OLD"); },
       kUpdating + backup_changed +
           "Another program replaced or moved QUORVANE.OLD during the upgrade; it was not "
           "renamed back.\r\n"
           "Your version 1.2 data is no longer in this folder under QUORVANE.OLD: restore "
           "QUORVANE.CHP from a copy.\r\nProgram Aborted...\r\n",
       {"SAVED.OLD"},
       "SAVED.OLD"},
  };
  for (const Case& c : cases) {
    Rig fresh(data);
    // The first read comes after the create and before the write, so the new file exists by then
    // and the identity checks after the write are the ones that notice the change. The captured
    // references outlive the run inside this pass.
    fresh.host.BeforeCall(HostCall::kReadFile, 1, [&] { c.meanwhile(fresh.host); });
    EXPECT_EQ(fresh.Run(), ExitStatus::kFailure) << c.what;
    EXPECT_EQ(fresh.host.output, std::string(kBanner) + kRenaming + c.expected) << c.what;
    std::vector<std::string> names;
    for (const auto& [name, entry] : fresh.host.entries) names.push_back(name);
    EXPECT_EQ(names, c.names) << c.what;
    // In the last case the data is under SAVED.OLD, a name the run doesn't know; its message can
    // say only that the data is not under QUORVANE.OLD.
    EXPECT_EQ(fresh.host.Bytes(c.holding_the_data), data) << c.what;
    EXPECT_EQ(fresh.host.OpenHandles(), 0) << c.what;
  }
}

// A rename that the system reported done but that did not happen (DOS's "Ignore" answer to a
// critical error), and whatever fails after it: the data file is still the one that was
// checked, and the run says so.
TEST_F(UpgradeRunTest, AfterAnUndoTheMessagesSayWhatTheFolderReallyHolds) {
  const std::vector<std::byte> data = RandomBytes(1380, 14);
  struct Case {
    const char* what;
    std::function<void(FakeHost&)> prepare;
    std::string failure;  // the line before the outcome
  };
  // The cases differ in what the look at the backup answers: not the same file, an error, or a yes
  // that can't be relied on. With that yes the run goes on to the create, which then fails.
  const Case cases[] = {
      {"the backup is not found where the rename put it", [](FakeHost&) {},
       "QUORVANE.OLD is not the file that was checked: another program changed the folder "
       "during the upgrade.\r\n"},
      {"the look at the backup fails",
       [](FakeHost& fake) { fake.FailCall(HostCall::kIsSameFile, 1, {kDosGeneralFailure, 5}); },
       "Could not check QUORVANE.OLD: error 31 (fake cause 5).\r\n"},
      {"the look cannot tell, and the create fails",
       [](FakeHost& fake) {
         fake.identity_taken_for_granted = true;
         fake.FailCall(HostCall::kCreateFile, 1, {kDosAccessDenied, 80});
       },
       "Could not create QUORVANE.CHP: error 5 (fake cause 80).\r\n"},
  };
  for (const Case& c : cases) {
    Rig fresh(data);
    // The first rename reports success and leaves the folder as it is, so an undo that trusted the
    // report would look for a backup that isn't there.
    fresh.host.ignored_rename = 1;
    c.prepare(fresh.host);
    EXPECT_EQ(fresh.Run(), ExitStatus::kFailure) << c.what;
    // The text must go straight from the failure to kUnchanged, so a failed attempt to rename the
    // backup back may not be reported in between.
    EXPECT_EQ(fresh.host.output, std::string(kBanner) + kRenaming + c.failure + kUnchanged)
        << c.what;
    EXPECT_EQ(fresh.host.entries.size(), 1u) << c.what;
    EXPECT_EQ(fresh.host.Bytes("QUORVANE.CHP"), data) << c.what;
    EXPECT_EQ(fresh.host.OpenHandles(), 0) << c.what;
  }
}

// The length of the backup is known when it is read: a read that delivers less (a file system
// that ends a read early) is a failed read, and only a file that really is short converts as
// far as it goes.
TEST_F(UpgradeRunTest, AReadThatDeliversLessThanTheFileHoldsIsAFailedRead) {
  struct Case {
    std::size_t size;
    std::size_t delivered;
    bool converts;
  };
  // A read is complete when it delivers the file's length or 1380 bytes, whichever is less. So
  // 1379 of 2000 fails and 1380 of 2000 converts, while 1000 of 1000 converts and 668 of 1000
  // fails.
  const Case cases[] = {
      {1380, 668, false}, {1380, 1379, false}, {1000, 668, false}, {2000, 1379, false},
      {2000, 1380, true}, {1000, 1000, true},
  };
  for (const Case& c : cases) {
    const std::string what =
        std::to_string(c.size) + " bytes, " + std::to_string(c.delivered) + " delivered";
    const std::vector<std::byte> data = RandomBytes(c.size, static_cast<unsigned>(c.size));
    Rig fresh(data);
    // Shortens the first read, which in an upgrade is the read of the backup.
    fresh.host.LimitRead(1, c.delivered);
    const ExitStatus status = fresh.Run();
    if (c.converts) {
      EXPECT_EQ(status, ExitStatus::kSuccess) << what;
      EXPECT_EQ(fresh.host.output, kSuccessTranscript) << what;
      EXPECT_EQ(fresh.host.Bytes("QUORVANE.CHP"), Converted(data, DayNumber(6, 15, 1993))) << what;
      continue;
    }
    EXPECT_EQ(status, ExitStatus::kFailure) << what;
    // There is no kUpdating line here, because the run prints it once the backup has been read.
    EXPECT_EQ(fresh.host.output,
              std::string(kBanner) + kRenaming +
                  "Could not read QUORVANE.OLD: error 62 (fewer bytes read than asked).\r\n" +
                  kUnchanged)
        << what;
    EXPECT_EQ(fresh.host.entries.size(), 1u) << what;
    EXPECT_EQ(fresh.host.Bytes("QUORVANE.CHP"), data) << what;
  }

  // A check reads both files of a finished upgrade; neither short read passes for an answer.
  const std::vector<std::byte> data = RandomBytes(1380, 15);
  // The check reads QUORVANE.CHP first and QUORVANE.OLD second, which is why the number of the
  // shortened read decides the name in the message.
  for (const int read : {1, 2}) {
    Rig fresh;
    fresh.host.entries["QUORVANE.OLD"] = {.bytes = data};
    fresh.host.entries["QUORVANE.CHP"] = {.bytes = Converted(data, 2024)};
    fresh.host.LimitRead(read, 668);
    EXPECT_EQ(fresh.Run(RunMode::kCheck), ExitStatus::kFailure) << read;
    EXPECT_EQ(fresh.host.output, std::string("not ready: error: Could not read ") +
                                     (read == 1 ? "QUORVANE.CHP" : "QUORVANE.OLD") +
                                     ": error 62 (fewer bytes read than asked).\n")
        << read;
  }
}

TEST_F(UpgradeRunTest, ALookAtTheBackupThatFailsIsSaidAsSuchAndUndone) {
  const std::vector<std::byte> data = RandomBytes(1380, 9);
  host.entries["QUORVANE.CHP"] = {.bytes = data};
  // Unlike the ignored rename above, the backup really is in place here and only the look at it
  // fails. The message must give that error and not claim that another program changed the folder,
  // and the undo must rename the file back.
  host.FailCall(HostCall::kIsSameFile, 1, {kDosTooManyOpenFiles, 24});
  EXPECT_EQ(Run(), ExitStatus::kFailure);
  EXPECT_EQ(host.output, std::string(kBanner) + kRenaming +
                             "Could not check QUORVANE.OLD: error 4 (fake cause 24).\r\n" +
                             kUnchanged);
  EXPECT_EQ(Names(), std::vector<std::string>{"QUORVANE.CHP"});
  EXPECT_EQ(host.Bytes("QUORVANE.CHP"), data);
}

TEST_F(UpgradeRunTest, ALinkNamedLikeEitherFileIsRefusedBeforeAnyChange) {
  struct Case {
    const char* link;
    bool data_file_beside;
    const char* advice;
  };
  // The lower-case name shows that a link is recognized whatever the case of its letters, and that
  // the message repeats the name as it stands in the folder. The second case needs a data file
  // beside the link; without one, an upgrade reports the missing file instead.
  const Case cases[] = {
      {"quorvane.chp", false, "Run the upgrade in the folder that holds the data file itself."},
      {"QUORVANE.OLD", true, "Remove or Rename the link and try again..."},
  };
  for (const Case& c : cases) {
    for (const RunMode mode : {RunMode::kUpgrade, RunMode::kCheck}) {
      Rig fresh;
      if (c.data_file_beside) fresh.host.entries["QUORVANE.CHP"] = {.bytes = RandomBytes(1380, 9)};
      fresh.host.entries[c.link] = {.bytes = RandomBytes(1380, 10)};
      // The entry alone would be an ordinary file; the target given here makes it a link, and the
      // message has to name that target.
      fresh.host.links[c.link] = "/srv/QUORVANE.CHP";
      const auto before = fresh.host.entries.size();
      EXPECT_EQ(fresh.Run(mode), ExitStatus::kFailure) << c.link;
      const std::string reason = std::string(c.link) + " is a symbolic link to /srv/QUORVANE.CHP.";
      EXPECT_EQ(fresh.host.output, mode == RunMode::kCheck
                                       ? "not ready: link: " + reason + "\n"
                                       : std::string(kBanner) + reason + "\r\n" + c.advice +
                                             "\r\nProgram Aborted...\r\n")
          << c.link;
      EXPECT_EQ(fresh.host.entries.size(), before) << c.link;
      for (const std::string& line : fresh.host.log) {
        // The first change an upgrade makes is the rename, so its absence from the log shows that
        // the run stopped before it.
        EXPECT_THAT(line, ::testing::Not(HasSubstr("rename"))) << c.link;
      }
    }
  }
}

// Renamed to the data file's name, as an interrupted upgrade's backup would be, the link would
// make the data file a link; the upgrade itself finds no data file, as always.
TEST_F(UpgradeRunTest, ALinkNamedLikeTheBackupWithNoDataFileIsCalledALink) {
  for (const RunMode mode : {RunMode::kUpgrade, RunMode::kCheck}) {
    Rig fresh;
    fresh.host.entries["QUORVANE.OLD"] = {.bytes = RandomBytes(1380, 16)};
    fresh.host.links["QUORVANE.OLD"] = "/srv/QUORVANE.CHP";
    const ExitStatus status = fresh.Run(mode);
    // The two modes part here: the upgrade stops at the missing data file with kSuccess, while the
    // check goes on and reports both obstacles, the missing file before the link.
    if (mode == RunMode::kUpgrade) {
      EXPECT_EQ(status, ExitStatus::kSuccess);
      EXPECT_EQ(fresh.host.output, kMissingFileTranscript);
      continue;
    }
    EXPECT_EQ(status, ExitStatus::kFailure);
    EXPECT_EQ(fresh.host.output,
              "not ready: no-data-file: QUORVANE.CHP file not found.\n"
              "not ready: link: QUORVANE.OLD is a symbolic link to /srv/QUORVANE.CHP.\n");
    EXPECT_EQ(fresh.host.entries.size(), 1u);
  }
}

// A new file that cannot be given the old one's access is taken back whole: by the host, or,
// where the host could not remove it, by the run as a file it made. Where neither can, the
// messages say what is in the folder, and doing what they say upgrades it.
TEST_F(UpgradeRunTest, ANewFileWithoutTheOldOnesAccessIsTakenBackOrItsPlaceIsSaid) {
  const std::vector<std::byte> data = RandomBytes(1380, 12);
  const std::string failed = "Could not create QUORVANE.CHP: error 5 (fake cause 1307).\r\n";
  // With false the host removes the new file itself; with true it leaves the file behind and the
  // run has to remove it. Both must end with the same text and the same folder.
  for (const bool stays : {false, true}) {
    Rig rig_of_case(data);
    FakeHost& fake = rig_of_case.host;
    fake.access_not_kept = HostError{kDosAccessDenied, 1307};
    fake.unkept_file_stays = stays;
    EXPECT_EQ(rig_of_case.Run(), ExitStatus::kFailure) << stays;
    // The outcome must follow the failure directly, so a complaint about removing the file would
    // fail the match.
    EXPECT_THAT(fake.output,
                HasSubstr(failed + "QUORVANE.CHP is unchanged.\r\nProgram Aborted...\r\n"))
        << stays;
    EXPECT_EQ(fake.entries.size(), 1u) << stays;
    EXPECT_EQ(fake.Bytes("QUORVANE.CHP"), data) << stays;
    EXPECT_EQ(fake.OpenHandles(), 0) << stays;
  }

  host.entries["QUORVANE.CHP"] = {.bytes = data};
  host.access_not_kept = HostError{kDosAccessDenied, 1307};
  host.unkept_file_stays = true;
  // Now neither the host nor the run can remove the file, so the undo stops there and the backup
  // keeps its name.
  host.FailEveryCall(HostCall::kRemoveFile, {kDosAccessDenied, 5});
  EXPECT_EQ(Run(), ExitStatus::kFailure);
  EXPECT_THAT(
      host.output,
      HasSubstr(failed + "Could not remove the unfinished QUORVANE.CHP: error 5 (fake cause 5).\r\n"
                         "Your version 1.2 data is in QUORVANE.OLD; QUORVANE.CHP is an unfinished "
                         "new file.\r\n"
                         "Delete QUORVANE.CHP, rename QUORVANE.OLD to QUORVANE.CHP, then run the "
                         "upgrade again.\r\n"
                         "Program Aborted...\r\n"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"QUORVANE.CHP", "QUORVANE.OLD"}));
  // The create failed before a byte was written, so the leftover file is empty and the data is in
  // the backup alone.
  EXPECT_TRUE(host.Bytes("QUORVANE.CHP").empty());
  EXPECT_EQ(host.Bytes("QUORVANE.OLD"), data);
  EXPECT_EQ(host.OpenHandles(), 0);

  // As the user does it, with the system's own tools.
  Rig followed(data);
  // Takes over the folder but not the failures set on the old host, so the second run meets a host
  // that works.
  followed.host.entries = host.entries;
  followed.host.entries.erase("QUORVANE.CHP");
  // The erase and the copy carry out the printed advice in its order: delete QUORVANE.CHP, then
  // give the backup its name. The erase after them completes the rename; with QUORVANE.OLD still
  // there the run would refuse to start.
  followed.host.entries["QUORVANE.CHP"] = followed.host.entries.at("QUORVANE.OLD");
  followed.host.entries.erase("QUORVANE.OLD");
  followed.host.today = {12, 22, 2026};
  EXPECT_EQ(followed.Run(), ExitStatus::kSuccess);
  EXPECT_EQ(followed.host.output, kSuccessTranscript);
  EXPECT_EQ(followed.host.Bytes("QUORVANE.OLD"), data);
  EXPECT_EQ(followed.host.Bytes("QUORVANE.CHP"), Converted(data, 13134));
}

// The console fails with everything else, so no message can tell where the data is: what
// shows is where it stays, the status, and that the run never says it is complete.
TEST_F(UpgradeRunTest,
       WithEveryCallFromAnyPointOnFailingTheDataSurvivesAndTheRunNeverSaysComplete) {
  const std::vector<std::byte> data = RandomBytes(1380, 8);
  host.entries["QUORVANE.CHP"] = {.bytes = data};
  Run();
  // Starts at the first call and ends at the last one of the clean run, where a single failure
  // remains; even then the closing line must not appear.
  for (int first_failure = 1; first_failure <= host.TotalCalls(); ++first_failure) {
    Rig fresh_rig(data);
    FakeHost& fresh = fresh_rig.host;
    // Unlike FailCall, this leaves nothing working after the chosen point, so the undo can't
    // succeed either once it has started to fail.
    fresh.FailFromCall(first_failure);
    const ExitStatus status = fresh_rig.Run();
    const std::string context = "failing from call " + std::to_string(first_failure);
    // Looks for the name first, so that bytes are compared only for a file that exists.
    const auto holds_data = [&](const char* name) {
      return fresh.entries.contains(name) && fresh.Bytes(name) == data;
    };
    EXPECT_TRUE(holds_data("QUORVANE.CHP") || holds_data("QUORVANE.OLD")) << context;
    // With the backup there and no data file, the user has to act before the program can be used,
    // so this state must not be reported as success.
    if (holds_data("QUORVANE.OLD") && !fresh.entries.contains("QUORVANE.CHP")) {
      EXPECT_EQ(status, ExitStatus::kFailure) << context;
    }
    EXPECT_EQ(fresh.output.find(kComplete), std::string::npos) << context;
  }
}

}  // namespace
}  // namespace quorvane
