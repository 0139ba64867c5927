// quorvane-upgrade: upgrades the Quorvane data file in a folder, the current one by default,
// from version 1.2 to version 1.4, or checks that it can be; asks nothing.
#include "host/system_host.h"
#include "services/clock.h"
#include "services/console.h"
#include "services/error_code.h"
#include "services/record_files.h"
#include "upgrade/command_line.h"
#include "upgrade/upgrade_run.h"

namespace quorvane {
namespace {

[[noreturn]] void Reject(Console& console, Text reason) {
  console.PrintErrorLine(TextBuilder().Append(kProgramName).Append(": ").Append(reason));
  console.PrintErrorLine(TextBuilder().Append("Try '").Append(kProgramName).Append(" --help'."));
  console.EndRun(ExitStatus::kCommandLineError);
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
      for (const Text line : UsageLines()) console.PrintLine(line);
      console.EndRun(ExitStatus::kSuccess);
    case CommandAction::kShowVersion:
      console.PrintLine(TextBuilder().Append(kProgramName).Append(" " QUORVANE_VERSION_STRING));
      console.EndRun(ExitStatus::kSuccess);
    case CommandAction::kReject:
      Reject(console, command.error);
    case CommandAction::kUpgrade:
    case CommandAction::kCheck:
      break;
  }

  if (command.folder != nullptr) {
    if (const HostError error = host.EnterFolder(command.folder)) {
      Reject(console, TextBuilder()
                          .Append("cannot enter folder '")
                          .Append(WordText(command.folder))
                          .Append("': ")
                          .Append(WordText(host.DescribeError(error.cause))));
    }
  }
  Clock clock(host);
  const RunMode mode =
      command.action == CommandAction::kCheck ? RunMode::kCheck : RunMode::kUpgrade;
  console.EndRun(RunUpgrade(mode, error_code, files, console, clock));
}
