#include "upgrade/command_run.h"

#include "upgrade/run_words.h"

namespace quorvane {
namespace {

// What the program calls itself: the name it runs under where the host can tell (a renamed
// Windows .exe), the build's command name otherwise.
Text ProgramName(Console& console) {
  const Text name = console.ProgramName();
  return name.Empty() ? kProgramName : name;
}

ExitStatus Carry(const Command& command, RunServices& services) {
  Console& console = services.console;
  switch (command.action) {
    case CommandAction::kShowUsage:
      for (const Text line : UsageLines(ProgramName(console))) console.PrintInterfaceLine(line);
      return ExitStatus::kSuccess;
    case CommandAction::kShowVersion:
      for (const Text line : VersionLines()) console.PrintInterfaceLine(line);
      return ExitStatus::kSuccess;
    case CommandAction::kReject:
      SayRejected(console, ProgramName(console), command.error);
      return ExitStatus::kCommandLineError;
    case CommandAction::kUpgrade:
    case CommandAction::kCheck:
      break;
  }
  return RunFolders(command, services);
}

}  // namespace

void RunCommand(const Command& command, RunServices& services) {
  Console& console = services.console;
  ExitStatus status = Carry(command, services);
  if (console.OutputLost()) {
    // In the words of a short write: the host's for the cause it gave, else the utility's own.
    SayOutputLost(console, ProgramName(console),
                  services.files.DescribeError({kShortWrite, console.OutputLostCause()}));
    if (status == ExitStatus::kSuccess) status = ExitStatus::kOutputLost;
  }
  console.EndRun(status);
}

}  // namespace quorvane
