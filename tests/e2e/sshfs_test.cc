// Upgrades on sshfs, where a rename is a link and an unlink and the file gets a new inode
// number: the run still knows its backup, upgrades, and catches another program's swap.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "e2e_support.h"
#include "ssh_mount.h"
#include "strace_support.h"

namespace quorvane::testing {
namespace {

class Sshfs : public ::testing::Test {
 protected:
  void SetUp() override {
    mount_ = std::make_unique<SshfsMount>(served_.Path(), mounted_.Path());
    if (!mount_->Mounted()) GTEST_SKIP() << mount_->WhyNotMounted();
  }

  // Through the mount: sshfs keeps what it listed of a folder for a while.
  void WriteThroughMount(const std::string& name, const std::vector<std::byte>& bytes) const {
    std::ofstream(mounted_.PathOf(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  // The served folder once FUSE has removed the names it hides files under while they are
  // still open, which it does when the last descriptor closes.
  const ScratchFolder& Settled() const {
    for (int attempt = 0; attempt < 100; ++attempt) {
      bool hidden = false;
      for (const auto& [name, bytes] : served_.Snapshot()) {
        hidden = hidden || name.starts_with(".fuse_hidden");
      }
      if (!hidden) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return served_;
  }

  ScratchFolder served_;
  ScratchFolder mounted_;
  std::unique_ptr<SshfsMount> mount_;  // last: unmounted before the folders go
};

TEST_F(Sshfs, TheUpgradeConvertsInEitherSpellingAndASecondRunFindsTheBackup) {
  for (const char* spelling : {"QUORVANE.CHP", "quorvane.chp"}) {
    for (const auto& [name, bytes] : Settled().Snapshot()) {
      std::remove(mounted_.PathOf(name).c_str());
    }
    const std::vector<std::byte> data = RandomBytes(1380, 81);
    WriteThroughMount(spelling, data);

    const RunResult run = RunUtility(mounted_.Path());
    EXPECT_EQ(run.output, kSuccessTranscript) << spelling;
    EXPECT_EQ(run.exit_status, 0) << spelling;
    EXPECT_TRUE(IsConverted(Settled(), data)) << spelling;

    const auto after_first = Settled().Snapshot();
    const RunResult second = RunUtility(mounted_.Path());
    EXPECT_EQ(second.output, kBackupPresentTranscript) << spelling;
    EXPECT_EQ(second.exit_status, 0) << spelling;
    EXPECT_EQ(Settled().Snapshot(), after_first) << spelling;
  }
}

// The rename's unlink is held up after it has happened while another program puts a file of
// the same size, owner and bits in the backup's place: only its bytes tell it apart.
TEST_F(Sshfs, AnotherProgramsSwapDuringTheRunIsStillCaught) {
  if (!HaveProgram("strace")) GTEST_SKIP() << "strace is not installed";
  const std::vector<std::byte> data = RandomBytes(1380, 82);
  const std::vector<std::byte> swapped = RandomBytes(1380, 83);
  WriteThroughMount("QUORVANE.CHP", data);
  WriteThroughMount("SWAP", swapped);

  std::future<RunResult> swapper = std::async(std::launch::async, [&] {
    return RunCommand({"sh", "-c",
                       "for i in $(seq 1000); do [ -e \"$0/QUORVANE.OLD\" ] && break; sleep 0.01; "
                       "done; mv -f \"$1/SWAP\" \"$1/QUORVANE.OLD\"",
                       served_.Path(), mounted_.Path()});
  });
  const RunResult run =
      RunUtility(mounted_.Path(), Traced("inject=unlink:delay_exit=1000000:when=1"));
  EXPECT_EQ(swapper.get().exit_status, 0) << "the swap did not happen";

  EXPECT_EQ(run.exit_status, 1) << run.output;
  EXPECT_EQ(run.output.find(kComplete), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("QUORVANE.OLD is not the file that was checked"), std::string::npos)
      << run.output;
  // What it says of the data is so: the backup is the other program's file, and the run made
  // no data file.
  EXPECT_NE(run.output.find("Your version 1.2 data is no longer in this folder under QUORVANE.OLD"),
            std::string::npos)
      << run.output;
  const auto snapshot = Settled().Snapshot();
  EXPECT_FALSE(snapshot.contains("QUORVANE.CHP"));
  ASSERT_TRUE(snapshot.contains("QUORVANE.OLD"));
  EXPECT_TRUE(snapshot.at("QUORVANE.OLD") == swapped);
}

}  // namespace
}  // namespace quorvane::testing
