// What the run finds out before it changes anything: the day and its time zone, the folder's
// lock, and what only a check looks at beforehand.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "converted_record.h"
#include "fake_host.h"
#include "run_rig.h"
#include "scratch_folder.h"
#include "transcripts.h"
#include "upgrade/upgrade_run.h"

namespace quorvane {
namespace {

using testing::FakeHost;
using ::testing::HasSubstr;
using testing::kBanner;
using testing::kSuccessTranscript;
using testing::kWaiting;
using testing::RandomBytes;

// The lines of a check's findings, whatever ends them.
std::vector<std::string> FindingLines(const std::string& output) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : output) {
    if (c == '\n') {
      lines.push_back(line);
      // Carriage returns are dropped and only the newline ends a line, so "a\r\nb\n" and "a\nb"
      // both give "a" and "b".
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  // A last line without a newline still counts, while output that ends in one adds no empty line.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// A rig whose folder holds a data file, with what the tests ask of the folder afterwards.
struct Folder : testing::Rig {
  // The same size and seed as in the data member below: Unchanged compares the two, so they must
  // be altered together.
  Folder() : Rig(RandomBytes(1380, 90)) {}

  std::vector<std::byte> data = RandomBytes(1380, 90);
  // The folder must hold exactly one entry. A leftover backup or log therefore counts as a change,
  // even when the data file's bytes are intact.
  bool Unchanged() const {
    return host.entries.size() == 1 && host.entries.contains("QUORVANE.CHP") &&
           host.entries.at("QUORVANE.CHP").bytes == data;
  }
  // Compares whole log entries, not parts of them, so the text has to match the host's wording in
  // full, arguments included.
  bool Logged(const std::string& call) const {
    return std::find(host.log.begin(), host.log.end(), call) != host.log.end();
  }
};

TEST(TimeZone, AZoneFileThatCannotBeReadIsARefusalBeforeTheFolderIsLocked) {
  struct Case {
    HostError error;
    const char* reason;
  };
  // The cause, the second number of the error, picks the message. With cause 2 the file could not
  // be read and the cause is described; with cause 0 there is nothing to describe and the file is
  // said not to be a time zone file.
  for (const Case& c :
       {Case{{kDosFileNotFound, 2},
             "Could not read the local time zone file /usr/share/zoneinfo/Pacific/Kiritimati: "
             "error 2 (fake cause 2)."},
        Case{{kDosGeneralFailure, 0},
             "The local time zone file /usr/share/zoneinfo/Pacific/Kiritimati is not a time "
             "zone file."}}) {
    for (const RunMode mode : {RunMode::kUpgrade, RunMode::kCheck}) {
      Folder rig;
      rig.host.zone_failure = c.error;
      rig.host.zone_file = "/usr/share/zoneinfo/Pacific/Kiritimati";
      EXPECT_EQ(rig.Run(mode), ExitStatus::kFailure) << c.reason;
      EXPECT_TRUE(rig.Unchanged()) << c.reason;
      if (mode == RunMode::kCheck) {
        // A check reports the problem as one finding, and others may stand beside it, so only the
        // presence of the line is asked for. An upgrade stops there, so its output is compared
        // whole below.
        EXPECT_THAT(FindingLines(rig.host.output),
                    ::testing::Contains(std::string("not ready: time-zone: ") + c.reason));
        continue;
      }
      EXPECT_EQ(rig.host.output,
                std::string(kBanner) + c.reason +
                    "\r\nSet TZ to a time zone this system has, or to a rule such as UTC0, then "
                    "run the upgrade again.\r\nNothing was changed.\r\nProgram Aborted...\r\n");
      EXPECT_FALSE(rig.Logged("lock take"));
    }
  }
}

TEST(TimeZone, TheDayIsTakenOnceBeforeTheLockAndStampedAfterIt) {
  Folder rig;
  rig.host.today = {12, 24, 2026};
  EXPECT_EQ(rig.Run(), ExitStatus::kSuccess);
  // A single reading means that the run cannot straddle midnight with two different days. The log
  // positions then show that the day was read before the lock was taken, and the file's contents
  // show that this same day was stamped.
  EXPECT_EQ(std::count(rig.host.log.begin(), rig.host.log.end(), "today"), 1);
  const auto today = std::find(rig.host.log.begin(), rig.host.log.end(), "today");
  const auto lock = std::find(rig.host.log.begin(), rig.host.log.end(), "lock take");
  EXPECT_LT(today, lock);
  EXPECT_EQ(rig.host.Bytes("QUORVANE.CHP"), testing::Converted(rig.data, DayNumber(12, 24, 2026)));
}

TEST(FolderLock, AnUpgradeSaysAtOnceThatItWaitsThenUpgradesOnceTheHolderLetsGo) {
  Folder rig;
  rig.host.folder_held_elsewhere = true;
  rig.host.held_lock_let_go_during_wait = true;
  EXPECT_EQ(rig.Run(), ExitStatus::kSuccess);
  // The success transcript starts with the banner itself. Cutting it off there leaves room for the
  // waiting message between the banner and the rest.
  EXPECT_EQ(rig.host.output, std::string(kBanner) + kWaiting +
                                 kSuccessTranscript.substr(std::string(kBanner).size()));
  // One wait is recorded, with the value 1, because the holder let go during it. A holder that
  // never lets go gives kFolderLockWaitSeconds instead, as the next test shows.
  EXPECT_EQ(rig.host.lock_waits, std::vector<int>{1});
}

TEST(FolderLock, AnUpgradeThatWaitedTheWholeTimeRefusesAndChangesNothing) {
  Folder rig;
  rig.host.folder_held_elsewhere = true;
  EXPECT_EQ(rig.Run(), ExitStatus::kFailure);
  EXPECT_TRUE(rig.Unchanged());
  EXPECT_EQ(rig.host.lock_waits, std::vector<int>{kFolderLockWaitSeconds});
  // The 30 seconds are spelled out in this text, while the wait above is compared with the
  // constant, so a change of the constant has to be made here as well.
  EXPECT_EQ(rig.host.output,
            std::string(kBanner) + kWaiting +
                "Another program still holds this folder after 30 seconds.\r\n"
                "If this upgrade was started under a lock on this folder (flock), lock another "
                "file instead; otherwise let that program end, then run the upgrade again.\r\n"
                "Nothing was changed.\r\nProgram Aborted...\r\n");
  // The refusal comes before the run has even looked at which of the data file and the backup
  // exist.
  EXPECT_FALSE(rig.Logged("survey QUORVANE.CHP QUORVANE.OLD"));
}

TEST(FolderLock, ACheckOnlyProbesAndSaysThatAnUpgradeWouldWait) {
  // The free folder is the control case: it must give the same probe, no finding about a holder,
  // and success. In both cases the lock is neither taken nor waited for, and the host's lock count
  // stays at 0.
  for (const bool held : {false, true}) {
    Folder rig;
    rig.host.folder_held_elsewhere = held;
    EXPECT_EQ(rig.Run(RunMode::kCheck), held ? ExitStatus::kFailure : ExitStatus::kSuccess);
    EXPECT_TRUE(rig.Logged("lock probe")) << held;
    EXPECT_FALSE(rig.Logged("lock take")) << held;
    EXPECT_FALSE(rig.Logged("lock wait")) << held;
    EXPECT_EQ(rig.host.lock_count, 0) << held;
    const std::vector<std::string> lines = FindingLines(rig.host.output);
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(),
                   "not ready: held: Another program holds this folder; an upgrade would wait "
                   "for it, at most 30 seconds."),
        held ? 1 : 0)
        << rig.host.output;
  }
}

// While another program holds the folder, an upgrade of it may be under way: what the files
// look like then says nothing of what to do with them, so a check judges none of them.
TEST(FolderLock, ACheckOfAHeldFolderSaysOnlyThatItIsHeld) {
  const std::vector<std::byte> data = RandomBytes(1380, 91);
  struct Case {
    const char* what;
    std::map<std::string, std::vector<std::byte>> files;
  };
  // Folder states of different kinds, from a data file not yet touched to a backup beside a
  // finished upgrade. The answer has to be the same for all of them.
  const Case cases[] = {
      {"the data file alone", {{"QUORVANE.CHP", data}}},
      {"the backup alone", {{"QUORVANE.OLD", data}}},
      {"the backup beside an empty data file", {{"QUORVANE.OLD", data}, {"QUORVANE.CHP", {}}}},
      {"the backup beside its upgrade",
       {{"QUORVANE.OLD", data}, {"QUORVANE.CHP", testing::Converted(data, 2024)}}},
      {"the backup beside another data file",
       {{"QUORVANE.OLD", data}, {"QUORVANE.CHP", RandomBytes(1380, 92)}}},
  };
  for (const Case& c : cases) {
    // A plain Rig, since each case brings its own files and Folder would add its data file to
    // them.
    testing::Rig rig;
    for (const auto& [name, bytes] : c.files) rig.host.entries[name] = {.bytes = bytes};
    rig.host.folder_held_elsewhere = true;
    EXPECT_EQ(rig.Run(RunMode::kCheck), ExitStatus::kFailure) << c.what;
    // The whole output is compared, not just searched, so a second finding about the files would
    // fail the test.
    EXPECT_EQ(
        rig.host.output,
        "not ready: held: Another program holds this folder; an upgrade would wait for it, at "
        "most 30 seconds.\n")
        << c.what;
    // The probe has to be the first thing asked of the host, and no file may be opened after it:
    // looking at the files first would be judging a folder in motion.
    EXPECT_EQ(rig.host.log.front(), "lock probe") << c.what;
    EXPECT_EQ(rig.host.CallCount(testing::HostCall::kOpenFile), 0) << c.what;
  }
}

TEST(FolderLock, AFileSystemThatRefusesLocksIsSaidAndTheUpgradeGoesOn) {
  for (const RunMode mode : {RunMode::kUpgrade, RunMode::kCheck}) {
    Folder rig;
    rig.host.lock_refusal = 37;
    EXPECT_EQ(rig.Run(mode), ExitStatus::kSuccess);
    // The warning goes to the error output only. The transcript or the findings on the normal
    // output stay free of it, as the next expectation shows.
    EXPECT_THAT(rig.host.error_output,
                HasSubstr("quorvane-upgrade: this folder cannot be locked (fake cause 37); "
                          "nothing keeps a second upgrade of it out meanwhile."));
    EXPECT_EQ(rig.host.output.find("cannot be locked"), std::string::npos);
    // The upgrade really went through: it leaves the new data file and the backup, where a check
    // leaves the one file it found.
    EXPECT_EQ(rig.host.entries.size(), mode == RunMode::kCheck ? 1u : 2u);
  }
}

TEST(CheckLimits, EachObstacleIsOneLineAndAllOfThemAreSaid) {
  struct Case {
    const char* what;
    // A pointer to the member to set, which lets one loop raise a different obstacle for each row.
    bool UpgradeLimits::*flag;
    const char* line;
  };
  const Case cases[] = {
      {"frozen data file", &UpgradeLimits::data_file_frozen,
       "not ready: frozen: QUORVANE.CHP is immutable or append-only (chattr): it cannot be "
       "renamed."},
      {"frozen folder", &UpgradeLimits::folder_frozen,
       "not ready: frozen: This folder is immutable or append-only (chattr): no file in it can be "
       "renamed."},
      {"no inode", &UpgradeLimits::no_free_entry,
       "not ready: no-entry: The file system of this folder has no room for another file (no free "
       "inode) "
       "for the new QUORVANE.CHP."},
      {"descriptors", &UpgradeLimits::too_few_descriptors,
       "not ready: descriptors: This process may not open another file for the new QUORVANE.CHP "
       "(the "
       "open-file limit, ulimit -n, is reached)."},
      {"full root directory", &UpgradeLimits::root_directory_full,
       "not ready: no-entry: The root directory of this drive has no free entry for the new QUORVANE.CHP: "
       "move a file out of it, then run the upgrade again."},
      {"volume label", &UpgradeLimits::volume_label_is_backup_name,
       "not ready: in-the-way: The volume label of this drive is named QUORVANE.OLD, and DOS may refuse the "
       "backup that name: change the label (LABEL), then run the upgrade again."},
  };
  // Gathers the flags of the rows as the loop goes along, so it may run only after the loop. Its
  // findings are then compared with the lines in table order, which makes the order of the rows
  // part of the test: it must be the order in which the check reports.
  Folder all;
  for (const Case& c : cases) {
    Folder rig;
    rig.host.upgrade_limits.*c.flag = true;
    all.host.upgrade_limits.*c.flag = true;
    EXPECT_EQ(rig.Run(RunMode::kCheck), ExitStatus::kFailure) << c.what;
    EXPECT_EQ(FindingLines(rig.host.output), std::vector<std::string>{c.line}) << c.what;
    EXPECT_TRUE(rig.Unchanged()) << c.what;
  }
  EXPECT_EQ(all.Run(RunMode::kCheck), ExitStatus::kFailure);
  std::vector<std::string> every_line;
  for (const Case& c : cases) every_line.push_back(c.line);
  EXPECT_EQ(FindingLines(all.host.output), every_line);
}

// With no backup beside it, only a data file of a version 1.2 record's size is ready: any other
// is named with its size, and one of a version 1.4 record's may be upgraded already. The upgrade
// itself converts each of them as far as it goes.
TEST(CheckSize, ADataFileOfAnotherSizeThanAVersion12RecordIsNotReady) {
  const std::string other =
      " bytes long, not the 1380 bytes of a version 1.2 data file: make sure that it is one "
      "before you upgrade it.";
  struct Case {
    std::size_t size;
    std::string line;
  };
  // 1379 and 1381 sit on either side of the one accepted size, and 0 is a file that exists but is
  // empty. 1382 has a wording of its own, being the size of a converted record. 70000 is more than
  // 16 bits can hold, so the size has to be counted and printed in something wider.
  const Case cases[] = {
      {1380, "ready: QUORVANE.CHP would be upgraded to version 1.4."},
      {1382,
       "not ready: size: QUORVANE.CHP is 1382 bytes long, not the 1380 bytes of a version 1.2 data "
       "file: it may be version 1.4 already, which an upgrade would garble."},
      {0, "not ready: size: QUORVANE.CHP is 0" + other},
      {100, "not ready: size: QUORVANE.CHP is 100" + other},
      {1379, "not ready: size: QUORVANE.CHP is 1379" + other},
      {1381, "not ready: size: QUORVANE.CHP is 1381" + other},
      {70000, "not ready: size: QUORVANE.CHP is 70000" + other},
  };
  for (const Case& c : cases) {
    testing::Rig rig(RandomBytes(c.size, 93));
    EXPECT_EQ(rig.Run(RunMode::kCheck),
              c.size == 1380 ? ExitStatus::kSuccess : ExitStatus::kFailure)
        << c.size;
    EXPECT_EQ(FindingLines(rig.host.output), std::vector<std::string>{c.line}) << c.size;
    EXPECT_EQ(rig.host.entries.size(), 1u) << c.size;
  }
}

TEST(CheckLimits, AnUpgradeWithNoDescriptorForTheNewFileIsRefusedBeforeItRenames) {
  Folder rig;
  // The same flag that gives a check its "descriptors" finding stops an upgrade. The refusal falls
  // before the data file is renamed, so there is nothing to put back, and the log shows no "hold".
  rig.host.upgrade_limits.too_few_descriptors = true;
  EXPECT_EQ(rig.Run(), ExitStatus::kFailure);
  EXPECT_TRUE(rig.Unchanged());
  EXPECT_EQ(rig.host.output,
            std::string(kBanner) +
                "This process may not open another file for the new QUORVANE.CHP (the open-file "
                "limit, ulimit -n, is reached).\r\nQUORVANE.CHP is unchanged.\r\nProgram "
                "Aborted...\r\n");
  EXPECT_FALSE(rig.Logged("hold"));
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// The new file takes whole allocation units, and a log written beside it one more.
TEST(CheckLimits, FreeSpaceCountsTheNewFilesUnitsAndOneForALog) {
  struct Case {
    std::uint32_t unit;
    std::size_t free;
    const char* line;  // null where the folder is ready
  };
  // The need is 1382 bytes rounded up to whole units, plus one unit for the log. Units of 4096
  // give 1 + 1, or 8192 bytes; units of 512 give 3 + 1, or 2048; units of 1382 fit exactly and
  // give 1 + 1, or 2764. Each unit appears once with just enough space and at least once with too
  // little.
  const Case cases[] = {
      {4096, 8192, nullptr},
      {4096, 8191,
       "not ready: no-space: Too little free space in this folder: 8191 bytes free, where the new "
       "QUORVANE.CHP and a log beside it need 8192."},
      {4096, 4096,
       "not ready: no-space: Too little free space in this folder: 4096 bytes free, where the new "
       "QUORVANE.CHP and a log beside it need 8192."},
      // A diskette's clusters: the new file takes three of 512 bytes.
      {512, 2048, nullptr},
      {512, 1536,
       "not ready: no-space: Too little free space in this folder: 1536 bytes free, where the new "
       "QUORVANE.CHP and a log beside it need 2048."},
      {1382, 2764, nullptr},
      {1382, 2763,
       "not ready: no-space: Too little free space in this folder: 2763 bytes free, where the new "
       "QUORVANE.CHP and a log beside it need 2764."},
      // A file system that names no unit: the bytes themselves, and one more for the log.
      {0, 1383, nullptr},
      {0, 1382,
       "not ready: no-space: Too little free space in this folder: 1382 bytes free, where the new "
       "QUORVANE.CHP and a log beside it need 1383."},
  };
  for (const Case& c : cases) {
    Folder rig;
    rig.host.allocation_unit = c.unit;
    rig.host.free_space = c.free;
    // Unit and free space together name the row in a failure message, since neither number alone
    // is unique in the table.
    const std::string context = std::to_string(c.unit) + " " + std::to_string(c.free);
    if (c.line == nullptr) {
      EXPECT_EQ(rig.Run(RunMode::kCheck), ExitStatus::kSuccess) << context;
    } else {
      EXPECT_EQ(rig.Run(RunMode::kCheck), ExitStatus::kFailure) << context;
      EXPECT_EQ(FindingLines(rig.host.output), std::vector<std::string>{c.line}) << context;
    }
    // Holds for the ready rows too: a check that finds enough space still writes nothing.
    EXPECT_TRUE(rig.Unchanged()) << context;
  }
}

}  // namespace
}  // namespace quorvane
