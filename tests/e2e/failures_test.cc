// Runs that fail: after any failure the folder is as it was, and the run says why and that
// nothing changed.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>

#include "e2e_support.h"
#include "users.h"

namespace quorvane::testing {
namespace {

// What every failed run must show: the folder whole, and a message that says so.
void ExpectCleanFailure(const ScratchFolder& folder, const std::vector<std::byte>& data,
                        const RunResult& run, const std::string& what) {
  EXPECT_TRUE(IsUnchanged(folder, data)) << what << "\n" << run.output;
  EXPECT_EQ(run.exit_status, 1) << what << "\n" << run.output;
  EXPECT_EQ(run.output.find(kComplete), std::string::npos) << what;
  EXPECT_NE(run.output.find(kUnchanged), std::string::npos) << what << "\n" << run.output;
}

TEST(Failures, ABackupDirectoryInTheWayStopsTheRenameAndNothingIsWritten) {
  ScratchFolder folder;
  const std::vector<std::byte> data = RandomBytes(1380, 21);
  folder.Write("QUORVANE.CHP", data);
  ::mkdir(folder.PathOf("QUORVANE.OLD").c_str(), 0755);
  const RunResult run = RunUtility(folder.Path());
  // The words in brackets are the host's own.
  const std::string before =
      std::string(kBanner) + kRenaming + "Could not rename QUORVANE.CHP to QUORVANE.OLD: error 5 (";
  const std::string after = ").\r\n" + std::string(kUnchanged);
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
  ASSERT_EQ(::chown(folder.PathOf("QUORVANE.CHP").c_str(), kNobody, kNobody), 0);
  ::chmod(folder.Path().c_str(), 0555);
  const RunResult run = RunUtility(folder.Path(), RunAs(kNobodyUser));
  ::chmod(folder.Path().c_str(), 0777);
  EXPECT_NE(run.output.find(
                "Could not rename QUORVANE.CHP to QUORVANE.OLD: error 5 (Permission denied).\r\n"),
            std::string::npos)
      << run.output;
  ExpectCleanFailure(folder, data, run, "read-only folder");
}

// A file system of its own that runs out of one thing the new file needs.
struct Shortage {
  const char* name;
  const char* mount_options;  // for a tmpfs
  const char* message;
};

void PrintTo(const Shortage& shortage, std::ostream* out) { *out << shortage.name; }

const Shortage kShortages[] = {
    // One page: the version 1.2 file fills it.
    {"OutOfSpace", "size=4k",
     "Could not write QUORVANE.CHP: error 61 (No space left on device).\r\n"},
    // The folder itself and the version 1.2 file.
    {"OutOfInodes", "nr_inodes=2",
     "Could not create QUORVANE.CHP: error 61 (No space left on device).\r\n"},
};

class SmallFileSystem : public ::testing::TestWithParam<Shortage> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    mounted_ = ::mount("tmpfs", folder.Path().c_str(), "tmpfs", 0, GetParam().mount_options) == 0;
    if (!mounted_) GTEST_SKIP() << "this machine does not allow mounting a tmpfs";
    ::chmod(folder.Path().c_str(), 0777);
  }
  void TearDown() override {
    if (mounted_) ::umount(folder.Path().c_str());
  }
  ScratchFolder folder;
  bool mounted_ = false;
};

TEST_P(SmallFileSystem, RunningOutUndoesTheUpgrade) {
  const std::vector<std::byte> data = RandomBytes(1380, 24);
  folder.Write("QUORVANE.CHP", data);
  const RunResult run = RunUtility(folder.Path());
  EXPECT_NE(run.output.find(GetParam().message), std::string::npos) << run.output;
  ExpectCleanFailure(folder, data, run, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Shortages, SmallFileSystem, ::testing::ValuesIn(kShortages),
                         [](const ::testing::TestParamInfo<Shortage>& shortage) {
                           return std::string(shortage.param.name);
                         });

}  // namespace
}  // namespace quorvane::testing
