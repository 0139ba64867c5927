// Signals, resource limits and a standard output nobody reads: none of them may leave the folder
// half done, and none may keep the process from ending when asked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include "strace_support.h"

namespace quorvane::testing {
namespace {

// The two real-time signals that the C library keeps for itself, below its SIGRTMIN: its
// sigprocmask leaves them out without a word, and both end a process by default.
constexpr int kLibrarySignals[] = {32, 33};
// Every signal whose default action ends a process, beyond the four that the system-call sweep
// sends at every call. SEGV, BUS, FPE, ILL and ABRT are left out: the sanitizer runtime of the
// test build handles them itself.
const int kOtherEndingSignals[] = {SIGUSR1,
                                   SIGUSR2,
                                   SIGALRM,
                                   SIGXCPU,
                                   SIGVTALRM,
                                   SIGPROF,
                                   SIGIO,
                                   SIGSYS,
                                   SIGTRAP,
                                   SIGPWR,
                                   SIGSTKFLT,
                                   kLibrarySignals[0],
                                   kLibrarySignals[1],
                                   SIGRTMIN,
                                   SIGRTMAX};
// The calls from the rename to the close of the new file: where the folder is half done.
const char* kCallsWhileHalfDone[] = {"renameat2", "openat", "pwrite64", "write", "fsync", "close"};

TEST(Signals, EveryEndingSignalWaitsUntilTheFolderIsWholeAndThenEndsTheProcess) {
  if (!HaveProgram("strace")) GTEST_SKIP() << "strace is not installed";
  const std::vector<std::byte> data = RandomBytes(1380, 61);
  const Scenario& plain = kScenarios.front();
  for (const char* call : kCallsWhileHalfDone) {
    const Occurrences occurrences = CountCalls(call, data, plain);
    ASSERT_LE(occurrences.first, occurrences.last) << call;
    for (const int signal_number : kOtherEndingSignals) {
      for (int occurrence = occurrences.first; occurrence <= occurrences.last; ++occurrence) {
        ScratchFolder folder;
        folder.Write("QUORVANE.CHP", data);
        const RunResult run = RunUtility(
            folder.Path(),
            Traced(InjectionAt(call, "signal=" + std::to_string(signal_number), occurrence)));
        ExpectWholeAndEndedBy(signal_number, folder, data, run,
                              std::string(call) + " #" + std::to_string(occurrence) + " signal " +
                                  std::to_string(signal_number));
      }
    }
  }
}

// Sent by another process while the run waits just after its rename, round after round: the
// request waits for the upgrade to complete, then ends the process.
TEST(Signals, TheLibrarysOwnSignalsSentFromOutsideWaitUntilTheFolderIsWhole) {
  if (!HaveProgram("strace")) GTEST_SKIP() << "strace is not installed";
  const std::vector<std::byte> data = RandomBytes(1380, 64);
  for (const int signal_number : kLibrarySignals) {
    for (int round = 0; round < 5; ++round) {
      ScratchFolder folder;
      folder.Write("QUORVANE.CHP", data);
      // The traced shell becomes the utility; its background child, not traced, sends the
      // signal once the backup is there, while the rename's return is held up.
      RunOptions options = Traced("inject=renameat2:delay_exit=500000:when=1");
      options.wrapper.insert(options.wrapper.end(),
                             {"sh", "-c",
                              "(while [ ! -e QUORVANE.OLD ]; do :; done; kill -s " +
                                  std::to_string(signal_number) + " $$) & exec \"$@\"",
                              "sh"});
      const RunResult run = RunUtility(folder.Path(), options);
      ExpectWholeAndEndedBy(
          signal_number, folder, data, run,
          "signal " + std::to_string(signal_number) + " round " + std::to_string(round));
    }
  }
}

// A file-size limit below the new file is refused before any change (the limits' own test); a
// write that meets the largest file allowed all the same (EFBIG, here made so) is a failed write
// that is undone.
TEST(Signals, AWriteBeyondTheLargestFileAllowedIsAFailedWriteThatIsUndone) {
  if (!HaveProgram("strace")) GTEST_SKIP() << "strace is not installed";
  const std::vector<std::byte> data = RandomBytes(1380, 62);
  // Which write of a run is the record's: the one of 1382 bytes at the start of the file.
  ScratchFolder traced;
  traced.Write("QUORVANE.CHP", data);
  const std::string trace = traced.Path() + ".trace";
  RunOptions tracing = Traced("trace=pwrite64");
  tracing.wrapper[3] = trace;
  ASSERT_EQ(RunUtility(traced.Path(), tracing).exit_status, 0);
  std::ifstream lines(trace);
  int count = 0;
  int record_write = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("pwrite64(", 0) != 0) continue;
    ++count;
    if (record_write == 0 && line.ends_with(", 1382, 0) = 1382")) record_write = count;
  }
  std::remove(trace.c_str());
  ASSERT_GT(record_write, 0) << "the record's write was not seen";

  ScratchFolder folder;
  folder.Write("QUORVANE.CHP", data);
  const RunResult run =
      RunUtility(folder.Path(), Traced(InjectionAt("pwrite64", "error=EFBIG", record_write)));
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.output.find("Could not write QUORVANE.CHP: error 61 (File too large).\r\n" +
                            std::string(kUnchanged)),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(IsUnchanged(folder, data));
}

// How the utility inherits the hang-up signal: as a shell leaves it, ignored (nohup), or blocked.
enum class HangUp { kDefault, kIgnored, kBlocked };

// The utility with standard output on a pipe of one page that is nearly full and never read:
// the banner fits, the lines printed while the folder is half done do not. Standard error goes
// to a file of its own.
class StuckReader {
 public:
  explicit StuckReader(const std::string& folder, HangUp hang_up = HangUp::kDefault) {
    error_output_ = ::memfd_create("stderr", MFD_CLOEXEC);
    if (error_output_ < 0) throw std::runtime_error("memfd failed");
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    reader_ = pipe_ends[0];
    const int writer = pipe_ends[1];
    ::fcntl(writer, F_SETPIPE_SZ, 4096);
    const std::size_t room_left = std::string(kBanner).size() + std::string(kRenaming).size();
    const std::string filler(static_cast<std::size_t>(::fcntl(writer, F_GETPIPE_SZ)) - room_left,
                             'x');
    if (::write(writer, filler.data(), filler.size()) != static_cast<ssize_t>(filler.size())) {
      throw std::runtime_error("cannot fill the pipe");
    }
    const std::vector<std::string> command = UtilityCommand();
    child_ = ::fork();
    if (child_ == 0) {
      ::dup2(writer, STDOUT_FILENO);
      ::dup2(error_output_, STDERR_FILENO);
      if (::chdir(folder.c_str()) != 0) ::_exit(126);
      if (hang_up == HangUp::kIgnored) ::signal(SIGHUP, SIG_IGN);
      if (hang_up == HangUp::kBlocked) {
        sigset_t hang_up_only;
        ::sigemptyset(&hang_up_only);
        ::sigaddset(&hang_up_only, SIGHUP);
        ::sigprocmask(SIG_BLOCK, &hang_up_only, nullptr);
      }
      std::vector<char*> arguments;
      for (const std::string& word : command) arguments.push_back(const_cast<char*>(word.c_str()));
      arguments.push_back(nullptr);
      ::execv(arguments[0], arguments.data());
      ::_exit(127);
    }
    ::close(writer);
  }
  ~StuckReader() {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    ::close(reader_);
    ::close(error_output_);
  }
  StuckReader(const StuckReader&) = delete;
  StuckReader& operator=(const StuckReader&) = delete;

  // The signal that ended the process, or 0 when it has not ended within `patience`.
  int WaitForEnd(std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(child_, &status, WNOHANG) == child_) {
        child_ = -1;
        if (WIFEXITED(status)) exit_status_ = WEXITSTATUS(status);
        return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }
  void Send(int signal_number) const { ::kill(child_, signal_number); }
  // Once the process has exited: its status, and what it wrote to standard error.
  int ExitStatus() const { return exit_status_; }
  std::string ErrorOutput() const {
    std::string text(4096, '\0');
    const ssize_t count = ::pread(error_output_, text.data(), text.size(), 0);
    text.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    return text;
  }

 private:
  int reader_ = -1;
  int error_output_ = -1;
  pid_t child_ = -1;
  int exit_status_ = -1;
};

// Waits until the file work is done, while the lines about it wait for their reader.
bool AwaitConverted(const ScratchFolder& folder, const std::vector<std::byte>& data) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!IsConverted(folder, data) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return IsConverted(folder, data);
}

TEST(Signals, AStandardOutputNobodyReadsNeitherHoldsTheFolderHalfDoneNorTheProcessDeaf) {
  ScratchFolder folder;
  const std::vector<std::byte> data = RandomBytes(1380, 63);
  folder.Write("QUORVANE.CHP", data);
  StuckReader run(folder.Path());
  // The file work goes on while the lines about it wait for the reader.
  EXPECT_TRUE(AwaitConverted(folder, data));
  EXPECT_EQ(run.WaitForEnd(std::chrono::milliseconds(200)), 0) << "it waits for its reader";
  run.Send(SIGTERM);
  EXPECT_EQ(run.WaitForEnd(std::chrono::seconds(5)), SIGTERM);
  EXPECT_TRUE(IsConverted(folder, data));
}

// A hang-up that cannot end the process (ignored under nohup, or blocked since its start) still
// cuts short the lines that wait for a stuck reader: they are lost, and the run says so.
TEST(Signals, LinesThatAHangUpCutShortAreStatus4WhereTheHangUpDoesNotEndTheProcess) {
  for (const HangUp hang_up : {HangUp::kIgnored, HangUp::kBlocked}) {
    const char* what = hang_up == HangUp::kIgnored ? "ignored" : "blocked";
    ScratchFolder folder;
    const std::vector<std::byte> data = RandomBytes(1380, 65);
    folder.Write("QUORVANE.CHP", data);
    StuckReader run(folder.Path(), hang_up);
    EXPECT_TRUE(AwaitConverted(folder, data)) << what;
    run.Send(SIGHUP);
    EXPECT_EQ(run.WaitForEnd(std::chrono::seconds(5)), -1) << what << ": it did not exit";
    EXPECT_EQ(run.ExitStatus(), 4) << what;
    EXPECT_EQ(run.ErrorOutput(),
              "quorvane-upgrade: could not write the messages to standard output: Interrupted "
              "system call\n")
        << what;
    EXPECT_TRUE(IsConverted(folder, data)) << what;
  }
}

}  // namespace
}  // namespace quorvane::testing
