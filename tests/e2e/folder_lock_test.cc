// The folder lock as another program holds it: an upgrade says at once that it waits, waits a
// limited time, and then upgrades or refuses with nothing changed; a check never waits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "strace_support.h"

namespace quorvane::testing {
namespace {

// Another process holding the lock of `folder` for `seconds`, or until it is ended.
class HeldFolder {
 public:
  // The child takes the lock on its own descriptor, which stays open until the process ends, so
  // the lock lasts exactly as long as the child. It leaves through _exit so that the forked copy
  // of the test program runs no exit handlers and flushes no inherited output.
  HeldFolder(const std::string& folder, int seconds) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    holder_ = ::fork();
    if (holder_ == 0) {
      const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
      if (descriptor < 0 || ::flock(descriptor, LOCK_EX) != 0) ::_exit(1);
      // Sent only after flock has succeeded, so the parent cannot start the utility before the
      // folder is really locked.
      if (::write(ready[1], "x", 1) != 1) ::_exit(1);
      ::sleep(static_cast<unsigned>(seconds));
      ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    // The parent has closed its own write end, so a child that exits without the lock makes this
    // read return 0 instead of blocking, and holding_ stays false.
    holding_ = holder_ > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  // Killing the child releases the lock at once, so a holder asked for 60 seconds does not keep a
  // finished test waiting; waitpid then reaps it.
  ~HeldFolder() {
    if (holder_ <= 0) return;
    ::kill(holder_, SIGKILL);
    ::waitpid(holder_, nullptr, 0);
  }
  // A copy would kill and reap the same process a second time.
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  bool Holding() const { return holding_; }

 private:
  // Stays -1 when the pipe or the fork fails, and the destructor then has nothing to end.
  pid_t holder_ = -1;
  bool holding_ = false;
};

const std::string kGaveUp =
    std::string(kBanner) + kWaiting +
    "Another program still holds this folder after 30 seconds.\r\n"
    "If this upgrade was started under a lock on this folder (flock), lock another file "
    "instead; otherwise let that program end, then run the upgrade again.\r\n"
    "Nothing was changed.\r\nProgram Aborted...\r\n";

// Each test gets a fresh folder with the data file already in it; a skip in SetUp keeps the test
// body from running.
class FolderLock : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("flock")) GTEST_SKIP() << "flock is not installed";
    folder.Write("QUORVANE.CHP", data);
  }

  ScratchFolder folder;
  const std::vector<std::byte> data = RandomBytes(1380, 95);
};

TEST_F(FolderLock, AnUpgradeSaysItWaitsAndUpgradesOnceTheOtherProgramLetsGo) {
  // Three seconds is well inside the 30 second limit, so the lock comes free while the upgrade is
  // still waiting.
  const HeldFolder held(folder.Path(), 3);
  ASSERT_TRUE(held.Holding());
  const RunResult run = RunUtility(folder.Path());
  // The waiting notice belongs between the banner and the rest of a plain success, so the banner
  // is cut off the success transcript and put back in front of the notice.
  EXPECT_EQ(run.output, std::string(kBanner) + kWaiting +
                            kSuccessTranscript.substr(std::string(kBanner).size()));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(IsConverted(folder, data));
}

TEST_F(FolderLock, AnUpgradeGivesUpAfterTheWaitAndChangesNothing) {
  // Held for 60 seconds, twice the limit, so the upgrade must give up by itself and cannot be
  // rescued by the lock running out.
  const HeldFolder held(folder.Path(), 60);
  ASSERT_TRUE(held.Holding());
  const RunResult run = RunUtility(folder.Path());
  EXPECT_EQ(run.output, kGaveUp);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_TRUE(IsUnchanged(folder, data));
}

// flock(1) holds the lock for the very command it runs: the upgrade waits for itself.
TEST_F(FolderLock, AnUpgradeRunUnderALockOnItsOwnFolderEndsByItselfAndSaysWhy) {
  RunOptions options;
  options.wrapper = {"flock", folder.Path()};
  const RunResult run = RunUtility(folder.Path(), options);
  EXPECT_EQ(run.output, kGaveUp);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_TRUE(IsUnchanged(folder, data));
}

TEST_F(FolderLock, ACheckNeverWaitsAndSaysThatAnUpgradeWould) {
  if (!HaveProgram("timeout")) GTEST_SKIP() << "timeout is not installed";
  // The lock outlasts the 10 seconds that timeout allows, so a check that waited could not end
  // with status 1.
  const HeldFolder held(folder.Path(), 60);
  ASSERT_TRUE(held.Holding());
  RunOptions options;
  // A check that waited for the lock would be ended here, with status 124.
  options.wrapper = {"timeout", "10"};
  options.arguments = {"--check"};
  const RunResult check = RunUtility(folder.Path(), options);
  EXPECT_EQ(check.exit_status, 1);
  EXPECT_NE(
      check.output.find("not ready: held: Another program holds this folder; an upgrade would "
                        "wait for it, at most 30 seconds."),
      std::string::npos)
      << check.output;
  EXPECT_TRUE(IsUnchanged(folder, data));
}

TEST_F(FolderLock, ACheckTakesNoLockThatWouldKeepAnUpgradeWaiting) {
  // Held by flock(1) with a shared lock, as the check's own look at the lock is.
  RunOptions options;
  // Shared locks coexist, but an exclusive request would conflict with this one, so status 0 shows
  // that the check did not count a shared holder as an obstacle.
  options.wrapper = {"flock", "--shared", folder.Path()};
  options.arguments = {"--check"};
  const RunResult check = RunUtility(folder.Path(), options);
  EXPECT_EQ(check.exit_status, 0) << check.output;
  EXPECT_EQ(WithoutWait(RunUtility(folder.Path()).output), kSuccessTranscript);
}

TEST_F(FolderLock, AFileSystemThatRefusesLocksIsSaidAndTheUpgradeGoesOn) {
  if (!HaveProgram("strace")) GTEST_SKIP() << "strace is not installed";
  const std::string said =
      "quorvane-upgrade: this folder cannot be locked (No locks available); nothing keeps a "
      "second upgrade of it out meanwhile.";
  // Only the first flock call of a traced process fails, with ENOLCK, which stands in for a file
  // system without lock support.
  RunOptions options = Traced("inject=flock:error=ENOLCK:when=1");
  options.error_output_captured = true;
  options.arguments = {"--check"};
  const RunResult check = RunUtility(folder.Path(), options);
  EXPECT_EQ(check.exit_status, 0);
  EXPECT_NE(check.error_output.find(said), std::string::npos) << check.error_output;

  // The other options stay, so the upgrade meets the same refused lock and its error output is
  // captured as well.
  options.arguments = {};
  const RunResult run = RunUtility(folder.Path(), options);
  EXPECT_EQ(run.output, kSuccessTranscript);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.error_output.find(said), std::string::npos) << run.error_output;
  EXPECT_TRUE(IsConverted(folder, data));
}

}  // namespace
}  // namespace quorvane::testing
