// FAT and exFAT, mounted as sticks and cards are: every file has the mount's owner and bits,
// there is no rename that refuses to replace, and the upgrade works as anywhere else.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>

#include "access_support.h"
#include "mounted_image.h"

namespace quorvane::testing {
namespace {

class FileSystemsWithoutOwners : public ::testing::TestWithParam<ImageKind> {
 protected:
  void SetUp() override {
    image_.emplace(GetParam(), folder.Path());
    if (!image_->Mounted()) GTEST_SKIP() << image_->WhyNotMounted();
  }

  // Without setting permission bits, which these file systems may refuse to change.
  void WriteDataFile(const std::vector<std::byte>& data) const {
    std::ofstream out(folder.PathOf("QUORVANE.CHP"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    out.close();
    ASSERT_TRUE(out.good());
  }

  ScratchFolder folder;
  std::optional<MountedImage> image_;
};

TEST_P(FileSystemsWithoutOwners, TheUpgradeConvertsAndASecondRunFindsTheBackup) {
  const std::vector<std::byte> data = RandomBytes(1380, 71);
  WriteDataFile(data);
  ExpectUpgradeThenBackupFound(folder, data);
}

// No rename that refuses to replace and no hard links: only the folder lock keeps two runs apart.
TEST_P(FileSystemsWithoutOwners, OfTwoRunsAtOnceExactlyOneUpgradesAndTheOtherFindsTheBackup) {
  const std::vector<std::byte> data = RandomBytes(1380, 73);
  for (int round = 0; round < 20; ++round) {
    for (const auto& [name, bytes] : folder.Snapshot()) std::remove(folder.PathOf(name).c_str());
    WriteDataFile(data);
    const TwoRuns runs = RunTwiceAtOnce(folder);
    const std::string what = DescribeRound(round, runs);
    EXPECT_EQ(Upgrades(runs), 1) << what;
    EXPECT_TRUE(WithoutWait(runs.first.output) == kBackupPresentTranscript ||
                WithoutWait(runs.second.output) == kBackupPresentTranscript)
        << what;
    EXPECT_TRUE(IsConverted(folder, data)) << what;
  }
}

TEST_P(FileSystemsWithoutOwners, AnOrdinaryUserUpgradesAFileThatTheMountGivesToRoot) {
  if (!HaveProgram("setpriv")) GTEST_SKIP() << "setpriv is not installed";
  const std::vector<std::byte> data = RandomBytes(1380, 72);
  WriteDataFile(data);
  const struct stat before = StatusOf(folder.PathOf("QUORVANE.CHP"));
  ASSERT_EQ(before.st_uid, 0u) << "the mount should give every file to root";
  const RunResult run = RunUtility(folder.Path(), RunAs(kPlainUser));
  EXPECT_EQ(run.output, kSuccessTranscript);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(IsConverted(folder, data));
  EXPECT_EQ(Describe(StatusOf(folder.PathOf("QUORVANE.CHP"))), Describe(before));
}

INSTANTIATE_TEST_SUITE_P(Images, FileSystemsWithoutOwners,
                         ::testing::Values(ImageKind::kFatThroughFuse, ImageKind::kFatInKernel,
                                           ImageKind::kExfatThroughFuse),
                         [](const ::testing::TestParamInfo<ImageKind>& kind) {
                           return NameOf(kind.param);
                         });

}  // namespace
}  // namespace quorvane::testing
