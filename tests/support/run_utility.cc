/*
 * Starts a child process in a given folder, collects what it writes and reports how it ended.
 * RunUtility and RunCommand each hand a list of words to Spawn, which sets up the streams, forks,
 * reads the output to its end or a limit, and then waits for the child. Reading has to come before
 * waiting: a child that fills the pipe blocks until somebody empties it, so waiting first could
 * hang.
 */
#include "run_utility.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace quorvane::testing {
namespace {

// Everything in the file from its start.
std::string ReadAll(int file) {
  std::string contents;
  char buffer[4096];
  ssize_t count;
  // The child shares this file's offset and has moved it by writing, so pread names each position
  // itself, starting from 0.
  while ((count = ::pread(file, buffer, sizeof buffer, static_cast<off_t>(contents.size()))) != 0) {
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) break;
    contents.append(buffer, static_cast<std::size_t>(count));
  }
  return contents;
}

RunResult Spawn(const std::vector<std::string>& command, const std::string& folder,
                const RunOptions& options) {
  // A file rather than a pipe, so that neither stream can stall the child while the other is read.
  const int error_output =
      options.error_output_captured ? ::memfd_create("stderr", MFD_CLOEXEC) : -1;
  if (options.error_output_captured && error_output < 0) throw std::runtime_error("memfd failed");
  int output[2];
  // Close-on-exec drops the child's inherited ends, while the dup2 copies stay open. Otherwise the
  // child would hold a reading end of its own pipe and never notice that the test had closed the
  // other.
  if (::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (options.output_closed || !options.output_file.empty()) {
    ::close(output[0]);
    output[0] = -1;
  }
  if (!options.output_file.empty()) {
    ::close(output[1]);
    // Opened before the child changes folder, so a relative name counts from the test's own
    // folder. Without O_CREAT the file must already exist.
    output[1] = ::open(options.output_file.c_str(), O_WRONLY | O_CLOEXEC);
    if (output[1] < 0) throw std::runtime_error("cannot open " + options.output_file);
  }
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::dup2(output[1], STDOUT_FILENO);
    if (error_output >= 0) ::dup2(error_output, STDERR_FILENO);
    const int null_input = ::open("/dev/null", O_RDONLY);
    ::dup2(null_input, STDIN_FILENO);
    if (options.umask) ::umask(*options.umask);
    const rlimit no_core_files{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core_files);
    // Status 126 reports a folder that could not be entered, and 127 below a program that could
    // not be started.
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    for (const std::string& setting : options.environment)
      ::putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> arguments;
    for (const std::string& word : command) arguments.push_back(const_cast<char*>(word.c_str()));
    arguments.push_back(nullptr);
    ::execvp(arguments[0], arguments.data());
    ::_exit(127);
  }
  ::close(output[1]);
  RunResult result;
  if (output[0] >= 0) {
    char buffer[4096];
    ssize_t count;
    // The limit is checked between reads, so the result may exceed it: with read_at_most 1 and 100
    // bytes waiting, one read takes all 100.
    while (result.output.size() < options.read_at_most &&
           (count = ::read(output[0], buffer, sizeof buffer)) != 0) {
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) break;
      result.output.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(output[0]);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  if (error_output >= 0) {
    result.error_output = ReadAll(error_output);
    ::close(error_output);
  }
  return result;
}

}  // namespace

std::vector<std::string> UtilityCommand() {
  if (const char* override_command = std::getenv("QUORVANE_UPGRADE")) {
    // Split at white space with no regard for quotes: "runner tool.exe" becomes two words, and
    // InterfaceLineEnd then judges by the last, "tool.exe".
    std::istringstream words(override_command);
    std::vector<std::string> command;
    for (std::string word; words >> word;) command.push_back(word);
    return command;
  }
  return {QUORVANE_UPGRADE_PATH};
}

std::string InterfaceLineEnd() { return UtilityCommand().back().ends_with(".exe") ? "\r\n" : "\n"; }

RunResult RunUtility(const std::string& folder, const RunOptions& options) {
  std::vector<std::string> command = options.wrapper;
  for (const std::string& word : UtilityCommand()) command.push_back(word);
  command.insert(command.end(), options.arguments.begin(), options.arguments.end());
  return Spawn(command, folder, options);
}

RunResult RunCommand(const std::vector<std::string>& command, const std::string& folder) {
  return Spawn(command, folder, {});
}

bool HaveProgram(const std::string& program) {
  return RunCommand({"sh", "-c", "command -v " + program + " >/dev/null"}).exit_status == 0;
}

}  // namespace quorvane::testing
