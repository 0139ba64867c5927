// quorvane-upgrade: upgrades the Quorvane data file in each folder it is given, the current one
// by default, from version 1.2 to version 1.4, or checks that it can be; asks nothing.
#include "host/system_host.h"
#include "services/clock.h"
#include "services/console.h"
#include "services/error_code.h"
#include "services/record_files.h"
#include "services/run_log.h"
#include "upgrade/command_line.h"
#include "upgrade/run_folders.h"

namespace quorvane {
namespace {

// What the program calls itself: the name it runs under where the host can tell (a renamed
// Windows .exe), the build's command name otherwise.
Text ProgramName(Host& host) {
  const std::string_view name = host.ProgramName();
  if (name.empty()) return kProgramName;
  return WordText(name.data());
}

// Once the work is done: what it said that could not be written is said where it still can
// be, and a run that would have succeeded does not claim a success that nobody saw.
[[noreturn]] void Finish(Console& console, Host& host, ExitStatus status) {
  if (console.OutputLost()) {
    const int cause = console.OutputLostCause();
    console.PrintErrorLine(TextBuilder()
                               .Append(ProgramName(host))
                               .Append(": could not write the messages to standard output: ")
                               .Append(cause == 0 ? Text("fewer bytes written than asked")
                                                  : WordText(host.DescribeError(cause))));
    if (status == ExitStatus::kSuccess) status = ExitStatus::kOutputLost;
  }
  console.EndRun(status);
}

[[noreturn]] void Reject(Console& console, Host& host, Text reason) {
  const Text program = ProgramName(host);
  console.PrintErrorLine(TextBuilder().Append(program).Append(": ").Append(reason));
  console.PrintErrorLine(TextBuilder().Append("Try '").Append(program).Append(" --help'."));
  Finish(console, host, ExitStatus::kCommandLineError);
}

}  // namespace
}  // namespace quorvane

int main(int argc, char* argv[]) {
  using namespace quorvane;
  Host& host = SystemHost();
  ErrorCode error_code;
  RecordFiles files(host, error_code);
  Console console(host, error_code);

  const Command command = ReadCommandLine(CommandWords(argc, argv));
  switch (command.action) {
    case CommandAction::kShowUsage:
      for (const Text line : UsageLines(ProgramName(host))) console.PrintInterfaceLine(line);
      Finish(console, host, ExitStatus::kSuccess);
    case CommandAction::kShowVersion:
      for (const Text line : VersionLines()) console.PrintInterfaceLine(line);
      Finish(console, host, ExitStatus::kSuccess);
    case CommandAction::kReject:
      Reject(console, host, command.error);
    case CommandAction::kUpgrade:
    case CommandAction::kCheck:
      break;
  }

  Clock clock(host);
  RunLog log(host);
  RunServices services{error_code, files, console, clock, log};
  Finish(console, host, RunFolders(command, services));
}
