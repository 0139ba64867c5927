// An upgrade that is stopped (Ctrl-Z, SIGSTOP) or slow (a slow network file system) half way is
// still running: a check made meanwhile says that the folder is held and advises nothing, and
// where the folder is changed under the upgrade all the same, the upgrade never claims that it
// is complete.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include "strace_support.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kHeld[] =
    "not ready: held: Another program holds this folder; an upgrade would wait for it, at most 30 "
    "seconds.\n";
constexpr char kBackupChanged[] =
    "QUORVANE.OLD is not the file that was checked: another program changed the folder during "
    "the upgrade.\r\n";

// The number, among the calls of its name, of the first call of `system_call` in a run that
// upgrades `data` whose line in the trace holds every one of `words`; 0 when there is none.
int OccurrenceOf(const std::string& system_call, const std::vector<std::string>& words,
                 const std::vector<std::byte>& data) {
  ScratchFolder folder;
  folder.Write("QUORVANE.CHP", data);
  const std::string trace = folder.Path() + ".trace";
  RunOptions options = Traced("trace=" + system_call);
  options.wrapper[3] = trace;
  RunUtility(folder.Path(), options);
  std::ifstream lines(trace);
  int number = 0;
  int found = 0;
  for (std::string line; found == 0 && std::getline(lines, line);) {
    if (line.rfind(system_call + "(", 0) != 0) continue;
    ++number;
    if (std::all_of(words.begin(), words.end(),
                    [&](const std::string& word) { return line.find(word) != std::string::npos; }))
      found = number;
  }
  std::remove(trace.c_str());
  return found;
}

// The process of the utility that works in `folder`, once it is stopped with the call that
// `arrived` tells of made; -1 when `run` ended without that. A traced process also stops for a
// moment at each call it makes; stopped after that one call, it runs no more of its code before
// the signal that stops it for good.
pid_t StoppedUtilityIn(const std::string& folder, const std::function<bool()>& arrived,
                       const std::future<RunResult>& run) {
  const fs::path utility = fs::canonical(UtilityCommand().front());
  const fs::path working = fs::canonical(folder);
  while (run.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    if (!arrived()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::error_code error;
      if (fs::read_symlink(entry.path() / "exe", error) != utility ||
          fs::read_symlink(entry.path() / "cwd", error) != working) {
        continue;
      }
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      std::getline(stat, line);
      const std::size_t end_of_name = line.rfind(')');
      if (end_of_name == std::string::npos || end_of_name + 2 >= line.size()) continue;
      const char state = line[end_of_name + 2];
      if (state == 't' || state == 'T') return static_cast<pid_t>(std::stoi(name));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

// Lets the stopped process go on at the end, whatever the test found, so that its run ends.
class Resumed {
 public:
  explicit Resumed(pid_t process) : process_(process) {}
  ~Resumed() { Resume(); }
  void Resume() {
    if (process_ > 0) ::kill(process_, SIGCONT);
    process_ = -1;
  }
  Resumed(const Resumed&) = delete;
  Resumed& operator=(const Resumed&) = delete;

 private:
  pid_t process_;
};

struct StopCase {
  std::string what;
  std::string system_call;
  std::vector<std::string> words;  // in the call's line of the trace
  std::function<bool(const ScratchFolder&)> arrived;  // the folder once the call is made
  // What the check made before this release advised for the folder as the stop leaves it.
  std::function<void(const ScratchFolder&)> old_advice;
  std::string said;  // after the banner and the renaming line
};

TEST(LiveUpgrade, AStoppedUpgradeIsHeldForACheckAndNeverSaysCompleteOfAFolderChangedUnderIt) {
  if (!HaveProgram("strace")) GTEST_SKIP() << "strace is not installed";
  const std::vector<std::byte> data = RandomBytes(1380, 99);
  const StopCase cases[] = {
      {"after its rename",
       "renameat2",
       {"\"QUORVANE.OLD\""},
       [](const ScratchFolder& folder) {
         return folder.Contains("QUORVANE.OLD") && !folder.Contains("QUORVANE.CHP");
       },
       [](const ScratchFolder& folder) {
         fs::rename(folder.PathOf("QUORVANE.OLD"), folder.PathOf("QUORVANE.CHP"));
       },
       kBackupChanged + std::string(kUnchanged)},
      {"after its create",
       "openat",
       {"\"QUORVANE.CHP\"", "O_CREAT"},
       [](const ScratchFolder& folder) {
         return folder.Contains("QUORVANE.OLD") && folder.Contains("QUORVANE.CHP");
       },
       [](const ScratchFolder& folder) {
         fs::remove(folder.PathOf("QUORVANE.CHP"));
         fs::rename(folder.PathOf("QUORVANE.OLD"), folder.PathOf("QUORVANE.CHP"));
       },
       kUpdating + std::string(kBackupChanged) + kUnchanged},
  };
  for (const StopCase& c : cases) {
    const int occurrence = OccurrenceOf(c.system_call, c.words, data);
    if (occurrence == 0) {
      GTEST_SKIP() << "this system's upgrade makes no " << c.system_call << " " << c.words[0];
    }
    ScratchFolder folder;
    folder.Write("QUORVANE.CHP", data);
    // Stopped once the call has returned, as Ctrl-Z or SIGSTOP would stop it.
    const RunOptions stopped = Traced(InjectionAt(c.system_call, "signal=SIGSTOP", occurrence));
    std::future<RunResult> run =
        std::async(std::launch::async, [&] { return RunUtility(folder.Path(), stopped); });
    const pid_t upgrade =
        StoppedUtilityIn(folder.Path(), [&] { return c.arrived(folder); }, run);
    Resumed resumed(upgrade);
    ASSERT_GT(upgrade, 0) << c.what << ": the upgrade was never stopped\n" << run.get().output;

    RunOptions check;
    check.arguments = {"--check"};
    const RunResult checked = RunUtility(folder.Path(), check);
    EXPECT_EQ(checked.output, kHeld) << c.what;
    EXPECT_EQ(checked.exit_status, 1) << c.what;

    c.old_advice(folder);
    resumed.Resume();
    const RunResult result = run.get();
    EXPECT_EQ(result.output, std::string(kBanner) + kRenaming + c.said) << c.what;
    EXPECT_EQ(result.exit_status, 1) << c.what;
    EXPECT_TRUE(IsUnchanged(folder, data)) << c.what;
  }
}

}  // namespace
}  // namespace quorvane::testing
