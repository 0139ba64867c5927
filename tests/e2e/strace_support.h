// Runs the utility under strace, to make one of its system calls fail or be interrupted.
#pragma once

#include <fstream>
#include <string>

#include "e2e_support.h"

namespace quorvane::testing {

// The system calls that the utility's own code makes.
inline const std::vector<std::string> kUtilitySystemCalls = {
    "openat", "read",   "write",      "close",  "lseek",  "fsync",  "renameat2", "link",
    "unlink", "rename", "newfstatat", "fstat",  "getdents64", "fchmod", "fchown", "fcntl",
    "rt_sigprocmask", "rt_sigpending"};

// The leak checker cannot run under ptrace; the sanitizers' other checks still do.
inline const std::string kSanitizerUnderTrace = "ASAN_OPTIONS=detect_leaks=0";

inline RunOptions Traced(const std::string& expression) {
  RunOptions options;
  options.wrapper = {"strace", "-qq", "-o", "/dev/null", "-e", expression, "--"};
  options.environment = {kSanitizerUnderTrace};
  return options;
}

// The occurrences of `system_call` that the utility's own work makes in a successful run in a
// folder holding `data`: from the first call that names the data file on. What the loader and
// the sanitizer runtime do before it is theirs, not the utility's.
struct Occurrences {
  int first = 1;
  int last = 0;
};

inline Occurrences CountCalls(const std::string& system_call, const std::vector<std::byte>& data) {
  ScratchFolder folder;
  folder.Write("QUORVANE.CHP", data);
  const std::string trace = folder.Path() + ".trace";
  RunOptions options;
  options.wrapper = {"strace", "-qq", "-o", trace, "--"};
  options.environment = {kSanitizerUnderTrace};
  RunUtility(folder.Path(), options);
  std::ifstream lines(trace);
  Occurrences occurrences;
  bool started = false;
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    started = started || line.find("QUORVANE") != std::string::npos;
    if (line.rfind(system_call + "(", 0) != 0) continue;
    ++count;
    if (!started) occurrences.first = count + 1;
  }
  occurrences.last = count;
  std::remove(trace.c_str());
  return occurrences;
}

}  // namespace quorvane::testing
