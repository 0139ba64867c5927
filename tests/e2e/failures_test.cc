// Runs that fail: after any failure the folder is as it was, or fully converted, and the run
// says "complete" only in the second case.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "strace_support.h"

namespace quorvane::testing {
namespace {

// What every failed run must show: the folder whole, and a message that says so.
void ExpectCleanFailure(const ScratchFolder& folder, const std::vector<std::byte>& data,
                        const RunResult& run, const std::string& what) {
  EXPECT_TRUE(IsUnchanged(folder, data)) << what << "\n" << run.output;
  EXPECT_EQ(run.exit_status, 1) << what << "\n" << run.output;
  EXPECT_EQ(run.output.find(kComplete), std::string::npos) << what;
  EXPECT_NE(run.output.find("QUORVANE.CHP is unchanged.\r\nProgram Aborted...\r\n"),
            std::string::npos)
      << what << "\n"
      << run.output;
}

TEST(Failures, ABackupDirectoryInTheWayStopsTheRenameAndNothingIsWritten) {
  ScratchFolder folder;
  const std::vector<std::byte> data = RandomBytes(1380, 21);
  folder.Write("QUORVANE.CHP", data);
  ::mkdir(folder.PathOf("QUORVANE.OLD").c_str(), 0755);
  const RunResult run = RunUtility(folder.Path());
  // The words in brackets are the host's own.
  const std::string before = std::string(kBanner) +
                             "Renaming QUORVANE.CHP to QUORVANE.OLD\r\n\r\n"
                             "Could not rename QUORVANE.CHP to QUORVANE.OLD: error 5 (";
  const std::string after = ").\r\nQUORVANE.CHP is unchanged.\r\nProgram Aborted...\r\n";
  EXPECT_EQ(run.output.substr(0, before.size()), before);
  ASSERT_GT(run.output.size(), before.size() + after.size()) << run.output;
  EXPECT_EQ(run.output.substr(run.output.size() - after.size()), after);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(folder.Read("QUORVANE.CHP"), data);
}

TEST(Failures, AReadOnlyFolderRefusesTheRenameForAnOrdinaryUser) {
  ScratchFolder folder;
  const std::vector<std::byte> data = RandomBytes(1380, 22);
  folder.Write("QUORVANE.CHP", data);
  ::chown(folder.PathOf("QUORVANE.CHP").c_str(), 65534, 65534);
  ::chmod(folder.Path().c_str(), 0555);
  RunOptions options;
  options.wrapper = kAsNobody;
  const RunResult run = RunUtility(folder.Path(), options);
  ::chmod(folder.Path().c_str(), 0777);
  EXPECT_NE(run.output.find(
                "Could not rename QUORVANE.CHP to QUORVANE.OLD: error 5 (Permission denied).\r\n"),
            std::string::npos)
      << run.output;
  ExpectCleanFailure(folder, data, run, "read-only folder");
}

TEST(Failures, AReadOnlyDataFileConvertsAndBothFilesKeepItsPermissions) {
  ScratchFolder folder;
  const std::vector<std::byte> data = RandomBytes(1380, 23);
  folder.Write("QUORVANE.CHP", data, 0444);
  ::chown(folder.PathOf("QUORVANE.CHP").c_str(), 65534, 65534);
  RunOptions options;
  options.wrapper = kAsNobody;
  const RunResult run = RunUtility(folder.Path(), options);
  EXPECT_EQ(run.output, kSuccessTranscript);
  EXPECT_TRUE(IsConverted(folder, data));
  EXPECT_EQ(ModeOf(folder.PathOf("QUORVANE.OLD")), 0444u);
  EXPECT_EQ(ModeOf(folder.PathOf("QUORVANE.CHP")), 0444u);
}

// A file system of its own, too small for the new file.
class SmallFileSystem : public ::testing::Test {
 protected:
  void Mount(const std::string& options) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    mounted_ = ::mount("tmpfs", folder.Path().c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) GTEST_SKIP() << "this machine does not allow mounting a tmpfs";
    ::chmod(folder.Path().c_str(), 0777);
  }
  void TearDown() override {
    if (mounted_) ::umount(folder.Path().c_str());
  }
  ScratchFolder folder;
  bool mounted_ = false;
};

TEST_F(SmallFileSystem, OutOfSpaceUndoesTheUpgrade) {
  Mount("size=4k");  // one page: the version 1.2 file fills it
  const std::vector<std::byte> data = RandomBytes(1380, 24);
  folder.Write("QUORVANE.CHP", data);
  const RunResult run = RunUtility(folder.Path());
  EXPECT_NE(
      run.output.find("Could not write QUORVANE.CHP: error 61 (No space left on device).\r\n"),
      std::string::npos)
      << run.output;
  ExpectCleanFailure(folder, data, run, "out of space");
}

TEST_F(SmallFileSystem, OutOfInodesUndoesTheUpgrade) {
  Mount("nr_inodes=2");  // the folder itself and the version 1.2 file
  const std::vector<std::byte> data = RandomBytes(1380, 25);
  folder.Write("QUORVANE.CHP", data);
  const RunResult run = RunUtility(folder.Path());
  EXPECT_NE(
      run.output.find("Could not create QUORVANE.CHP: error 31 (No space left on device).\r\n"),
      std::string::npos)
      << run.output;
  ExpectCleanFailure(folder, data, run, "out of inodes");
}

TEST(RenameFallbacks, WithoutAnAtomicNoReplaceRenameTheUpgradeStillNeverReplaces) {
  if (!HaveProgram("strace")) GTEST_SKIP() << "strace is not installed";
  const std::string no_renameat2 = "inject=renameat2:error=EINVAL";
  const std::string no_link = "inject=link:error=EPERM";
  const std::vector<std::vector<std::string>> injections = {{no_renameat2},
                                                            {no_renameat2, no_link}};
  for (const auto& injected : injections) {
    RunOptions options = Traced(injected[0]);
    if (injected.size() > 1) options.wrapper.insert(options.wrapper.end() - 1, {"-e", injected[1]});
    ScratchFolder folder;
    const std::vector<std::byte> data = RandomBytes(1380, 26);
    folder.Write("QUORVANE.CHP", data);
    const RunResult run = RunUtility(folder.Path(), options);
    EXPECT_EQ(run.output, kSuccessTranscript) << injected.size();
    EXPECT_TRUE(IsConverted(folder, data)) << injected.size();

    // A backup that appears in the way (here: a directory that the existence test skips).
    ScratchFolder blocked;
    blocked.Write("QUORVANE.CHP", data);
    ::mkdir(blocked.PathOf("QUORVANE.OLD").c_str(), 0755);
    const RunResult refused = RunUtility(blocked.Path(), options);
    EXPECT_EQ(refused.exit_status, 1) << injected.size();
    EXPECT_EQ(blocked.Read("QUORVANE.CHP"), data);
  }
}

// Each system call of the utility, made to fail or interrupted at each of its occurrences.
class EverySystemCall : public ::testing::TestWithParam<std::tuple<Scenario, std::string>> {
 protected:
  void SetUp() override {
    if (!HaveProgram("strace")) GTEST_SKIP() << "strace is not installed";
    if (scenario().data_file_of_another_user && ::geteuid() != 0) GTEST_SKIP() << "needs root";
    occurrences = CountCalls(call(), data, scenario());
    ASSERT_LE(occurrences.first, occurrences.last) << "the run no longer makes " << call();
  }
  const Scenario& scenario() const { return std::get<0>(GetParam()); }
  const std::string& call() const { return std::get<1>(GetParam()); }

  // A fresh folder, run with `injection` at the `occurrence`-th call.
  RunResult RunWith(const ScratchFolder& folder, const std::string& injection,
                    int occurrence) const {
    WriteDataFile(folder, data, scenario());
    return RunUtility(folder.Path(), Traced("inject=" + call() + ":" + injection +
                                                ":when=" + std::to_string(occurrence),
                                            scenario().wrapper_options));
  }

  const std::vector<std::byte> data = RandomBytes(1380, 27);
  Occurrences occurrences;
};

TEST_P(EverySystemCall, AFailureAtAnyOccurrenceLeavesTheFolderWhole) {
  const std::vector<std::string> errors = call() == "write"
                                              ? std::vector<std::string>{"EIO", "ENOSPC"}
                                              : std::vector<std::string>{"EIO"};
  for (const std::string& error : errors) {
    for (int occurrence = occurrences.first; occurrence <= occurrences.last; ++occurrence) {
      ScratchFolder folder;
      const RunResult run = RunWith(folder, "error=" + error, occurrence);
      const std::string what = call() + " #" + std::to_string(occurrence) + " " + error;
      const bool converted = IsConverted(folder, data);
      EXPECT_TRUE(converted || IsUnchanged(folder, data)) << what << "\n" << run.output;
      if (converted) {
        EXPECT_EQ(run.exit_status, 0) << what;
      } else {
        EXPECT_EQ(run.output.find(kComplete), std::string::npos) << what;
      }
      // Once the rename was announced, a failure is explained and ends with status 1.
      if (!converted && run.output.find("Renaming") != std::string::npos) {
        EXPECT_EQ(run.exit_status, 1) << what << "\n" << run.output;
        EXPECT_NE(run.output.find("Program Aborted...\r\n"), std::string::npos) << what << "\n"
                                                                                << run.output;
      }
    }
  }
}

TEST_P(EverySystemCall, AKillAtAnyOccurrenceNeverLosesTheVersion12Bytes) {
  for (int occurrence = occurrences.first; occurrence <= occurrences.last; ++occurrence) {
    ScratchFolder folder;
    const RunResult run = RunWith(folder, "signal=KILL", occurrence);
    const std::string what = call() + " #" + std::to_string(occurrence);
    EXPECT_EQ(run.signal, SIGKILL) << what;
    const auto snapshot = folder.Snapshot();
    const auto holds = [&](const char* name) {
      return snapshot.contains(name) && snapshot.at(name) == data;
    };
    EXPECT_TRUE(holds("QUORVANE.CHP") || holds("QUORVANE.OLD")) << what;
    EXPECT_LE(snapshot.size(), 2u) << what;
  }
}

TEST_P(EverySystemCall, AnInterruptionAtAnyOccurrenceLeavesTheFolderWholeAndStillEndsTheProcess) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    for (int occurrence = occurrences.first; occurrence <= occurrences.last; ++occurrence) {
      ScratchFolder folder;
      const RunResult run = RunWith(folder, "signal=" + std::to_string(signal_number), occurrence);
      const std::string what =
          call() + " #" + std::to_string(occurrence) + " signal " + std::to_string(signal_number);
      const bool converted = IsConverted(folder, data);
      EXPECT_TRUE(converted || IsUnchanged(folder, data)) << what << "\n" << run.output;
      // Held back or not, the request ends the process as it asked.
      EXPECT_EQ(run.signal, signal_number) << what << "\n" << run.output;
      if (converted) {
        EXPECT_EQ(run.output, kSuccessTranscript) << what;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    SystemCalls, EverySystemCall, ::testing::ValuesIn(RoadsAndCalls()),
    [](const ::testing::TestParamInfo<std::tuple<Scenario, std::string>>& run) {
      return std::get<0>(run.param).name + "_" + std::get<1>(run.param);
    });

}  // namespace
}  // namespace quorvane::testing
