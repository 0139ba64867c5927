#include "upgrade/run_folders.h"

#include <array>
#include <cstddef>

#include "upgrade/run_words.h"
#include "upgrade/upgrade_run.h"

namespace quorvane {
namespace {

// What one folder's run writes to standard output, kept for its record in the log: a
// transcript or a check's lines take a few hundred bytes.
std::array<char, 8 * 1024> kept_output;

class FolderRuns {
 public:
  FolderRuns(const Command& command, RunServices& services)
      : command_(command),
        s_(services),
        mode_(command.action == CommandAction::kCheck ? RunMode::kCheck : RunMode::kUpgrade) {}

  ExitStatus Run();

 private:
  bool OpensLog();
  bool EntersEveryFolder();
  // Runs the current folder: `label` names it in the lines where several are run, `folder` in
  // the log.
  ExitStatus RunOne(Text label, Text folder);
  void Count(ExitStatus status);
  ExitStatus Status() const;

  const Command& command_;
  RunServices& s_;
  const RunMode mode_;
  bool first_ = true;
  bool log_failed_ = false;
  // What the folders' runs came to.
  ExitStatus first_failure_ = ExitStatus::kSuccess;
  bool any_ready_ = false;
};

ExitStatus FolderRuns::Run() {
  if (!OpensLog()) return ExitStatus::kCommandLineError;
  const std::size_t count = command_.folders.Count();
  if (count == 0) {
    Count(RunOne({}, "."));
    return Status();
  }
  if (count == 1) {
    const char* const folder = *command_.folders.begin();
    if (const HostError error = s_.files.EnterFolder(folder)) {
      SayCannotEnter(s_.console, folder, s_.files.DescribeError(error));
      return ExitStatus::kCommandLineError;
    }
    Count(RunOne({}, WordText(folder)));
    return Status();
  }
  if (!EntersEveryFolder()) return ExitStatus::kCommandLineError;
  std::size_t left = count;
  for (const char* folder : command_.folders) {
    if (const HostError error = s_.files.EnterFolder(folder)) {
      // Gone since it was entered first: the others still run.
      SayCannotEnter(s_.console, folder, s_.files.DescribeError(error));
      Count(ExitStatus::kFailure);
    } else {
      Count(RunOne(WordText(folder), WordText(folder)));
    }
    // A folder named relative to the start, looked for from elsewhere, could be another folder
    // of that name: the run stops where it cannot come back.
    const HostError error = s_.files.LeaveFolder();
    if (--left > 0 && error) {
      SayCannotComeBack(s_.console, s_.files.DescribeError(error));
      Count(ExitStatus::kFailure);
      break;
    }
  }
  return Status();
}

bool FolderRuns::OpensLog() {
  if (command_.log == nullptr) return true;
  if (const HostError error = s_.log.Open(command_.log)) {
    SayCannotOpenLog(s_.console, command_.log, s_.log.DescribeError(error));
    return false;
  }
  return true;
}

bool FolderRuns::EntersEveryFolder() {
  if (const HostError error = s_.files.RememberStartFolder()) {
    SayCannotComeBack(s_.console, s_.files.DescribeError(error));
    return false;
  }
  for (const char* folder : command_.folders) {
    if (const HostError error = s_.files.EnterFolder(folder)) {
      SayCannotEnter(s_.console, folder, s_.files.DescribeError(error));
      return false;
    }
    if (const HostError error = s_.files.LeaveFolder()) {
      SayCannotComeBack(s_.console, s_.files.DescribeError(error));
      return false;
    }
  }
  return true;
}

ExitStatus FolderRuns::RunOne(Text label, Text folder) {
  if (s_.log.IsOpen()) s_.console.CopyOutput(kept_output);
  const RunOptions options{.mode = mode_, .folder_label = label, .clears_screen = first_};
  first_ = false;
  const ExitStatus status = RunUpgrade(options, s_.files, s_.console, s_.clock);
  if (s_.log.IsOpen()) {
    const HostError error = s_.log.Add(folder, static_cast<std::uint8_t>(status),
                                       s_.console.CopiedOutput(), s_.console.CopyLeftOut());
    s_.console.CopyOutput({});
    if (error || error.cause != 0) {
      log_failed_ = true;
      SayNotLogged(s_.console, command_.log, s_.log.DescribeError(error));
    }
  }
  s_.console.ReleaseInterruptions();
  return status;
}

// Only a check ends a folder with 3 (done).
void FolderRuns::Count(ExitStatus status) {
  if (status == ExitStatus::kSuccess) {
    any_ready_ = true;
  } else if (status != ExitStatus::kAlreadyDone && first_failure_ == ExitStatus::kSuccess) {
    first_failure_ = status;
  }
}

ExitStatus FolderRuns::Status() const {
  ExitStatus status = first_failure_;
  if (status == ExitStatus::kSuccess && !any_ready_) status = ExitStatus::kAlreadyDone;
  // A record that could not be kept is lost as a transcript that could not be written is.
  if (log_failed_ && status == ExitStatus::kSuccess) status = ExitStatus::kOutputLost;
  return status;
}

}  // namespace

ExitStatus RunFolders(const Command& command, RunServices& services) {
  FolderRuns runs(command, services);
  return runs.Run();
}

}  // namespace quorvane
