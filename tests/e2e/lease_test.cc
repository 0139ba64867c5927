// A write lease that another program holds on the data file (Samba's kernel oplocks, a Windows
// client's exclusive oplock): the file is in use, and neither --check nor the upgrade breaks the
// lease by opening the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "strace_support.h"

namespace quorvane::testing {
namespace {

volatile sig_atomic_t lease_broken = 0;
void NoteLeaseBreak(int) { lease_broken = 1; }

// A process of the test's own that holds a write lease on a file until asked, then tells
// whether the kernel asked it to give the lease up (its lease-break signal, SIGIO).
class LeaseHolder {
 public:
  explicit LeaseHolder(const std::string& path) {
    int ready[2];
    int ask[2];
    int answer[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(ask, O_CLOEXEC) != 0 ||
        ::pipe2(answer, O_CLOEXEC) != 0) {
      return;
    }
    child_ = ::fork();
    if (child_ == 0) {
      struct sigaction on_break {};
      on_break.sa_handler = NoteLeaseBreak;
      ::sigaction(SIGIO, &on_break, nullptr);
      const int file = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      const char leased = file >= 0 && ::fcntl(file, F_SETLEASE, F_WRLCK) == 0 ? 'y' : 'n';
      if (::write(ready[1], &leased, 1) != 1) ::_exit(1);
      char request = 0;
      while (::read(ask[0], &request, 1) < 0 && errno == EINTR) {
      }
      const char report = lease_broken ? 'b' : ::fcntl(file, F_GETLEASE) == F_WRLCK ? 'h' : 'l';
      ::_exit(::write(answer[1], &report, 1) == 1 ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(ask[0]);
    ::close(answer[1]);
    ask_ = ask[1];
    answer_ = answer[0];
    char leased = 0;
    held_ = ::read(ready[0], &leased, 1) == 1 && leased == 'y';
    ::close(ready[0]);
  }
  ~LeaseHolder() {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    ::close(ask_);
    ::close(answer_);
  }
  LeaseHolder(const LeaseHolder&) = delete;
  LeaseHolder& operator=(const LeaseHolder&) = delete;

  bool Held() const { return held_; }
  // 'h' the lease is still held and was never asked for, 'b' the kernel asked for it (a break),
  // 'l' it is gone.
  char Report() {
    const char request = 'r';
    char report = '?';
    if (::write(ask_, &request, 1) == 1) {
      while (::read(answer_, &report, 1) < 0 && errno == EINTR) {
      }
    }
    return report;
  }

 private:
  pid_t child_ = -1;
  int ask_ = -1;
  int answer_ = -1;
  bool held_ = false;
};

const char kInUse[] = "QUORVANE.CHP is in use by another program.";

TEST(WriteLease, ADataFileLeasedByAnotherProgramIsInUseAndTheLeaseIsNotBroken) {
  const std::vector<std::byte> data = RandomBytes(1380, 130);
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    bool backup_beside;  // --check then reads the data file beside a backup
    std::string output;  // where empty, a not-ready line naming error 32
  };
  const Case cases[] = {
      {"--check", {"--check"}, false, std::string("not ready: in-use: ") + kInUse + "\n"},
      {"the upgrade",
       {},
       false,
       std::string(kBanner) + kInUse +
           "\r\nClose Quorvane and try again.\r\nProgram Aborted...\r\n"},
      {"--check beside a backup", {"--check"}, true, ""},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    folder.Write("QUORVANE.CHP", data);
    if (c.backup_beside) folder.Write("QUORVANE.OLD", data);
    const auto before = folder.Snapshot();
    LeaseHolder holder(folder.PathOf("QUORVANE.CHP"));
    if (!holder.Held()) GTEST_SKIP() << "the scratch folder's file system gives no leases";
    RunOptions options;
    options.arguments = c.arguments;
    const RunResult run = RunUtility(folder.Path(), options);
    if (c.output.empty()) {
      EXPECT_EQ(run.output.rfind("not ready: error: Could not open QUORVANE.CHP: error 32 (", 0),
                0u)
          << c.what << "\n"
          << run.output;
    } else {
      EXPECT_EQ(run.output, c.output) << c.what;
    }
    EXPECT_EQ(run.exit_status, 1) << c.what;
    EXPECT_EQ(holder.Report(), 'h') << c.what << ": the lease was broken";
    EXPECT_EQ(folder.Snapshot(), before) << c.what;
  }
}

// Where the kernel's table of locks cannot be read (no /proc), only the open can tell: it starts
// to break the lease, as the README says, and the file is still in use.
TEST(WriteLease, WithoutTheTableOfLocksTheOpenTellsTheFileIsInUse) {
  if (!HaveProgram("strace")) GTEST_SKIP() << "strace is not installed";
  const std::vector<std::byte> data = RandomBytes(1380, 131);
  ScratchFolder folder;
  folder.Write("QUORVANE.CHP", data);
  LeaseHolder holder(folder.PathOf("QUORVANE.CHP"));
  if (!holder.Held()) GTEST_SKIP() << "the scratch folder's file system gives no leases";
  const RunResult run =
      RunUtility(folder.Path(), Traced("inject=openat:error=ENOENT", {"-P", "/proc/locks"}));
  EXPECT_EQ(run.output, std::string(kBanner) + kInUse +
                            "\r\nClose Quorvane and try again.\r\nProgram Aborted...\r\n");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(holder.Report(), 'b');
  EXPECT_TRUE(IsUnchanged(folder, data));
}

}  // namespace
}  // namespace quorvane::testing
