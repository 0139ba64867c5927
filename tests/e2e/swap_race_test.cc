// A folder's owner against root's upgrade in that folder: after the rename, the owner puts a file
// of their own in the backup's place. Whenever the swap comes, QUORVANE.CHP never takes that
// file's owner or bits, and the root-only data never ends up under anyone else's access.
#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "access_support.h"
#include "strace_support.h"

namespace quorvane::testing {
namespace {

constexpr char kRootOnly[] = "0:0 600";

void PrepareFolder(const ScratchFolder& folder, const std::vector<std::byte>& data) {
  folder.Write("QUORVANE.CHP", data, 0600);
  folder.Write("SWAP", RandomBytes(64, 62), 0666);
  ASSERT_EQ(::chown(folder.PathOf("SWAP").c_str(), kUser, kUser), 0);
  ASSERT_EQ(::chown(folder.Path().c_str(), kUser, kUser), 0);
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
}

// One system call of the utility: its name and its count among the calls of that name so far,
// which is how strace picks the call to act on.
struct Occurrence {
  std::string name;
  int number;
};

bool IsUtilityCall(const std::string& name) {
  return name == "fchown" || name == "fchmod" ||
         std::find(kUtilitySystemCalls.begin(), kUtilitySystemCalls.end(), name) !=
             kUtilitySystemCalls.end();
}

// The rename, and every call after it up to the end of the file work, where the held signals
// are let go, in an undisturbed run.
std::vector<Occurrence> RenameAndTheCallsAfterIt(const std::vector<std::byte>& data) {
  ScratchFolder folder;
  PrepareFolder(folder, data);
  const std::string trace = folder.Path() + ".trace";
  RunOptions options = Traced("trace=all");
  options.wrapper[3] = trace;
  RunUtility(folder.Path(), options);
  std::ifstream lines(trace);
  std::map<std::string, int> counts;
  std::vector<Occurrence> calls;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t bracket = line.find('(');
    if (bracket == std::string::npos) continue;
    const std::string name = line.substr(0, bracket);
    const int number = ++counts[name];
    if (calls.empty()) {
      if (name == "renameat2" && line.find("\"QUORVANE.OLD\"") != std::string::npos)
        calls.push_back({name, number});
      continue;
    }
    if (name.rfind("rt_sig", 0) == 0) break;
    if (IsUtilityCall(name)) calls.push_back({name, number});
  }
  std::remove(trace.c_str());
  return calls;
}

// Runs the upgrade as root with `injection` holding it up, while the folder's owner waits for
// the backup to appear and then renames their own file over it.
RunResult RaceOnce(const ScratchFolder& folder, const std::string& injection, int& swap_status) {
  std::vector<std::string> swap = As(kPlainUser);
  swap.insert(swap.end(), {"sh", "-c",
                           "for i in $(seq 1000); do [ -e QUORVANE.OLD ] && break; sleep 0.01; "
                           "done; [ -e QUORVANE.OLD ] && sleep 0.05 && mv -f SWAP QUORVANE.OLD"});
  std::future<RunResult> swapper =
      std::async(std::launch::async, [&] { return RunCommand(swap, folder.Path()); });
  const RunResult run = RunUtility(folder.Path(), Traced(injection));
  swap_status = swapper.get().exit_status;
  return run;
}

void ExpectNoOneElsesAccess(const ScratchFolder& folder, const std::vector<std::byte>& data,
                            const RunResult& run, const std::string& interleaving) {
  for (const auto& [name, bytes] : folder.Snapshot()) {
    if (bytes == data || IsConversionOf(bytes, data)) {
      EXPECT_EQ(Describe(StatusOf(folder.PathOf(name))), kRootOnly)
          << name << " holds the data; " << interleaving << "\n"
          << run.output;
    }
  }
  if (folder.Contains("QUORVANE.CHP")) {
    EXPECT_EQ(Describe(StatusOf(folder.PathOf("QUORVANE.CHP"))), kRootOnly) << interleaving << "\n"
                                                                            << run.output;
  }
  const bool complete = run.output.find(kComplete) != std::string::npos;
  EXPECT_EQ(run.exit_status, complete ? 0 : 1) << interleaving << "\n" << run.output;
  if (complete) {
    EXPECT_TRUE(IsConversionOf(folder.Read("QUORVANE.CHP"), data)) << interleaving;
  }
  if (run.output.find("QUORVANE.CHP is unchanged.") != std::string::npos) {
    EXPECT_TRUE(folder.Read("QUORVANE.CHP") == data) << interleaving << "\n" << run.output;
  }
}

TEST(SwapRace, TheFoldersOwnerSwappingTheBackupNeverGetsTheRootOnlyData) {
  if (const std::string why = WhyNotRootWith({"setpriv", "strace"}); !why.empty())
    GTEST_SKIP() << why;
  const std::vector<std::byte> data = RandomBytes(1380, 61);
  const std::vector<Occurrence> calls = RenameAndTheCallsAfterIt(data);
  ASSERT_GT(calls.size(), 1u) << "no rename found in the trace";
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const Occurrence& call = calls[i];
    // The rename is held up after it has happened, every later call before it happens.
    const std::string injection = "inject=" + call.name +
                                  (i == 0 ? ":delay_exit" : ":delay_enter") +
                                  "=300000:when=" + std::to_string(call.number);
    ScratchFolder folder;
    PrepareFolder(folder, data);
    int swap_status = -1;
    const RunResult run = RaceOnce(folder, injection, swap_status);
    EXPECT_EQ(swap_status, 0) << injection << ": the swap did not happen";
    ExpectNoOneElsesAccess(folder, data, run, injection);
  }
}

}  // namespace
}  // namespace quorvane::testing
