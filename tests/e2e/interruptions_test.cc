// Runs that meet a closed standard output, a second run at the same time, and files whose
// permissions and owner the new data file must keep.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "e2e_support.h"

namespace quorvane::testing {
namespace {

// Covers a reader that is never there and one that leaves after the first byte. In both cases the
// conversion must finish as if every message had been read.
TEST(ClosedOutput, AnUnreadStandardOutputDoesNotStopTheUpgrade) {
  struct Case {
    const char* what;
    RunOptions options;
  };
  RunOptions closed_from_start;
  closed_from_start.output_closed = true;
  RunOptions closed_after_first_line;
  closed_after_first_line.read_at_most = 1;
  for (const Case& c : {Case{"closed from the start", closed_from_start},
                        Case{"closed after the first bytes", closed_after_first_line}}) {
    ScratchFolder folder;
    const std::vector<std::byte> data = RandomBytes(1380, 31);
    folder.Write("QUORVANE.CHP", data);
    const RunResult run = RunUtility(folder.Path(), c.options);
    // Writing to a pipe without a reader raises SIGPIPE, which ends a process by default; 0 shows
    // that the utility outlives it.
    EXPECT_EQ(run.signal, 0) << c.what;
    // A reader that went away does not count as a failure: the status is 0, not the 4 given for
    // output that a full device refuses.
    EXPECT_EQ(run.exit_status, 0) << c.what;
    EXPECT_TRUE(IsConverted(folder, data)) << c.what;
  }
}

TEST(TwoRunsAtOnce, NeitherLosesDataNorConvertsTwice) {
  const std::vector<std::byte> data = RandomBytes(1380, 32);
  // How the two processes overlap differs from round to round, so a single round would prove
  // little.
  for (int round = 0; round < 40; ++round) {
    ScratchFolder folder;
    folder.Write("QUORVANE.CHP", data);
    const TwoRuns runs = RunTwiceAtOnce(folder);
    const std::string what =
        "round " + std::to_string(round) + "\n" + runs.first.output + "\n" + runs.second.output;
    const int upgrades = Upgrades(runs);
    // This test tolerates a round in which neither run upgrades and then checks that no data was
    // lost; the next test demands exactly one upgrade.
    EXPECT_LE(upgrades, 1) << what;
    if (upgrades == 1) {
      EXPECT_TRUE(IsConverted(folder, data)) << what;
    } else {
      // Without an upgrade there must be a single file with the original bytes, under either the
      // data file's name or the backup's.
      EXPECT_EQ(folder.Snapshot().size(), 1u) << what;
      EXPECT_TRUE(folder.Contains("QUORVANE.CHP") ? folder.Read("QUORVANE.CHP") == data
                                                  : folder.Read("QUORVANE.OLD") == data)
          << what;
    }
    EXPECT_TRUE(EndedCleanly(runs.first)) << what;
    EXPECT_TRUE(EndedCleanly(runs.second)) << what;
  }
}

// Stricter than the test above: two runs that block each other would lose nothing, yet they would
// fail here.
TEST(TwoRunsAtOnce, ExactlyOneUpgrades) {
  const std::vector<std::byte> data = RandomBytes(1380, 35);
  for (int round = 0; round < 40; ++round) {
    ScratchFolder folder;
    folder.Write("QUORVANE.CHP", data);
    const TwoRuns runs = RunTwiceAtOnce(folder);
    const int upgrades = Upgrades(runs);
    EXPECT_EQ(upgrades, 1) << "round " << round << "\n"
                           << runs.first.output << "\n"
                           << runs.second.output;
    EXPECT_TRUE(IsConverted(folder, data)) << "round " << round;
  }
}

TEST(NewFileAccess, KeepsThePermissionBitsOfTheVersion12File) {
  // Three modes under two masks make six runs. A file merely created with mode 0640 under umask
  // 077 would end up as 0600, and 0444 as 0400, so the bits have to be right whatever the mask.
  for (const mode_t mode : {0600u, 0640u, 0444u}) {
    for (const mode_t mask : {022u, 077u}) {
      ScratchFolder folder;
      const std::vector<std::byte> data = RandomBytes(1380, 33);
      folder.Write("QUORVANE.CHP", data, mode);
      RunOptions options;
      options.umask = mask;
      const RunResult run = RunUtility(folder.Path(), options);
      EXPECT_EQ(run.output, kSuccessTranscript);
      EXPECT_EQ(ModeOf(folder.PathOf("QUORVANE.CHP")), mode)
          << std::oct << mode << " under umask " << mask;
      // The backup is the old file under a new name, so its bits must not change either.
      EXPECT_EQ(ModeOf(folder.PathOf("QUORVANE.OLD")), mode)
          << std::oct << mode << " under umask " << mask;
    }
  }
}

TEST(NewFileAccess, AnUpgradeRunByRootLeavesTheFileToItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can upgrade another user's folder";
  ScratchFolder folder;
  const std::vector<std::byte> data = RandomBytes(1380, 34);
  folder.Write("QUORVANE.CHP", data, 0600);
  // Any owner but root will do: a file that root creates belongs to root, so the new data file
  // only passes if it was handed over.
  ASSERT_EQ(::chown(folder.PathOf("QUORVANE.CHP").c_str(), 65534, 65534), 0);
  const RunResult run = RunUtility(folder.Path());
  EXPECT_EQ(run.output, kSuccessTranscript);
  struct stat status {};
  ASSERT_EQ(::stat(folder.PathOf("QUORVANE.CHP").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 65534u);
  EXPECT_EQ(status.st_gid, 65534u);
  // The mask drops the file type from st_mode: 0100600 becomes 0600. Set-id and sticky bits stay
  // in, so a stray one would fail the comparison.
  EXPECT_EQ(status.st_mode & 07777, 0600u);
}

}  // namespace
}  // namespace quorvane::testing
