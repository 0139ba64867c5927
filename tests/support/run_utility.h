// Runs the built quorvane-upgrade as a user would: in a folder, with its standard output
// captured byte for byte, and its end (exit status or signal) reported.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::testing {

struct RunOptions {
  // Words put before the utility on the command line: strace, faketime, setpriv, ...
  std::vector<std::string> wrapper;
  // Added to the environment, NAME=VALUE each.
  std::vector<std::string> environment;
  std::optional<mode_t> umask;
  // Standard output is a pipe that nobody reads: its reading end is closed before the start.
  bool output_closed = false;
  // Standard output is this file, opened for writing, instead of a pipe (such as /dev/full).
  std::string output_file;
  // Standard output is closed as soon as this many bytes have been read from it.
  std::size_t read_at_most = SIZE_MAX;
  // Words after the utility on the command line.
  std::vector<std::string> arguments;
  // Standard error goes to RunResult::error_output instead of the test's own.
  bool error_output_captured = false;
};

struct RunResult {
  std::string output;
  int exit_status = -1;      // -1 when a signal ended the process
  int signal = 0;            // the signal that ended it, 0 when it exited
  std::string error_output;  // with RunOptions::error_output_captured
};

// The command that runs the utility; QUORVANE_UPGRADE in the environment overrides the build's.
std::vector<std::string> UtilityCommand();

RunResult RunUtility(const std::string& folder, const RunOptions& options = {});

// How the utility under test ends the lines that scripts read (usage, version, the findings of
// --check, diagnostics): CR LF for the Windows build, LF for the POSIX one.
std::string InterfaceLineEnd();

// Runs a command to its end and returns what it wrote to standard output.
RunResult RunCommand(const std::vector<std::string>& command, const std::string& folder = ".");

// True when `program` is found on the PATH.
bool HaveProgram(const std::string& program);

}  // namespace quorvane::testing
