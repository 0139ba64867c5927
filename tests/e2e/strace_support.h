// Runs the utility under strace, to make one of its system calls fail or be interrupted.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <string>
#include <tuple>

#include "e2e_support.h"
#include "posix_users.h"

namespace quorvane::testing {

// The system calls that the utility's own code makes on every road to a completed upgrade.
inline const std::vector<std::string> kUtilitySystemCalls = {
    "openat",     "read",           "write",         "close",        "fsync",     "renameat2",
    "newfstatat", "getdents64",     "flock",         "fcntl",        "fgetxattr", "flistxattr",
    "fsetxattr",  "rt_sigprocmask", "rt_sigpending", "rt_sigaction", "signalfd4", "poll",
    "pread64",    "pwrite64",       "statx",         "prlimit64",    "capget",    "fstatfs"};

// A successful run, and the conditions that send it down its other roads.
struct Scenario {
  std::string name;
  std::vector<std::string> wrapper_options;  // more strace options
  bool data_file_of_another_user = false;    // root must hand the new file over
  std::vector<std::string> more_calls;       // the calls only this road makes
  std::vector<std::string> failing_calls;    // the calls this road makes fail every time
};

inline const std::vector<Scenario> kScenarios = {
    {"plain", {}, false, {}, {}},
    {"without_no_replace_rename",
     {"-e", "inject=renameat2:error=EINVAL"},
     false,
     {"link", "unlink"},
     {"renameat2"}},
    {"without_hard_links",
     {"-e", "inject=renameat2:error=EINVAL", "-e", "inject=link:error=EPERM"},
     false,
     {"rename"},
     {"renameat2", "link"}},
    {"for_another_user", {}, true, {"fchown"}, {}},
};

// Every road with every call it makes, but those it makes fail throughout.
inline std::vector<std::tuple<Scenario, std::string>> RoadsAndCalls() {
  std::vector<std::tuple<Scenario, std::string>> pairs;
  for (const Scenario& scenario : kScenarios) {
    std::vector<std::string> calls = kUtilitySystemCalls;
    calls.insert(calls.end(), scenario.more_calls.begin(), scenario.more_calls.end());
    for (const std::string& call : calls) {
      if (std::find(scenario.failing_calls.begin(), scenario.failing_calls.end(), call) ==
          scenario.failing_calls.end()) {
        pairs.emplace_back(scenario, call);
      }
    }
  }
  return pairs;
}

// The leak checker cannot run under ptrace; the sanitizers' other checks still do.
inline const std::string kSanitizerUnderTrace = "ASAN_OPTIONS=detect_leaks=0";

inline void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

inline RunOptions Traced(const std::string& expression, const std::vector<std::string>& more = {}) {
  RunOptions options;
  options.wrapper = {"strace", "-qq", "-o", "/dev/null", "-e", expression};
  options.wrapper.insert(options.wrapper.end(), more.begin(), more.end());
  options.wrapper.push_back("--");
  options.environment = {kSanitizerUnderTrace};
  return options;
}

// The strace expression that does `action` (error=EIO, signal=15, ...) at the `occurrence`-th
// call of `system_call`.
inline std::string InjectionAt(const std::string& system_call, const std::string& action,
                               int occurrence) {
  return "inject=" + system_call + ":" + action + ":when=" + std::to_string(occurrence);
}

// The signal that ended a traced run. strace ends itself by the signal that ended the traced
// process, but the C library will not raise the two real-time signals it keeps for itself (32
// and 33): strace then exits with 128 plus the signal's number.
inline int EndingSignal(const RunResult& run) {
  if (run.signal != 0) return run.signal;
  const int by_number = run.exit_status - 128;
  return by_number == 32 || by_number == 33 ? by_number : 0;
}

// What a signal that ends a process must leave, wherever it comes: the folder as it was or fully
// converted, the process ended by that very signal, and the whole transcript if it converted.
inline void ExpectWholeAndEndedBy(int signal_number, const ScratchFolder& folder,
                                  const std::vector<std::byte>& data, const RunResult& run,
                                  const std::string& what) {
  const bool converted = IsConverted(folder, data);
  EXPECT_TRUE(converted || IsUnchanged(folder, data)) << what << "\n" << run.output;
  // Held back or not, the request ends the process as it asked.
  EXPECT_EQ(EndingSignal(run), signal_number) << what << "\n" << run.output;
  if (converted) {
    EXPECT_EQ(run.output, kSuccessTranscript) << what;
  }
}

inline void WriteDataFile(const ScratchFolder& folder, const std::vector<std::byte>& data,
                          const Scenario& scenario) {
  folder.Write("QUORVANE.CHP", data);
  if (scenario.data_file_of_another_user) {
    ASSERT_EQ(::chown(folder.PathOf("QUORVANE.CHP").c_str(), kNobody, kNobody), 0);
  }
}

// The occurrences of `system_call` that the utility's own work makes in a successful run in a
// folder holding `data`: from the banner's write on. What the loader and the sanitizer runtime
// do before it is theirs, not the utility's.
struct Occurrences {
  int first = 1;
  int last = 0;
};

inline Occurrences CountCalls(const std::string& system_call, const std::vector<std::byte>& data,
                              const Scenario& scenario) {
  ScratchFolder folder;
  WriteDataFile(folder, data, scenario);
  const std::string trace = folder.Path() + ".trace";
  RunOptions options = Traced("trace=all", scenario.wrapper_options);
  options.wrapper[3] = trace;
  RunUtility(folder.Path(), options);
  std::ifstream lines(trace);
  Occurrences occurrences;
  bool started = false;
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    started = started || line.find("\"Quorvane v1.2") != std::string::npos;
    if (line.rfind(system_call + "(", 0) != 0) continue;
    ++count;
    if (!started) occurrences.first = count + 1;
  }
  occurrences.last = count;
  std::remove(trace.c_str());
  return occurrences;
}

}  // namespace quorvane::testing
