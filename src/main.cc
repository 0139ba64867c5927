// quorvane-upgrade: upgrades the Quorvane data file in each folder it is given, the current one
// by default, from version 1.2 to version 1.4, or checks that it can be; asks nothing.
#include "host/system_host.h"
#include "services/clock.h"
#include "services/console.h"
#include "services/error_code.h"
#include "services/record_files.h"
#include "services/run_log.h"
#include "upgrade/command_line.h"
#include "upgrade/command_run.h"
#include "upgrade/run_folders.h"

int main(int argc, char* argv[]) {
  using namespace quorvane;
  Host& host = SystemHost();
  ErrorCode error_code;
  RecordFiles files(host, error_code);
  Console console(host);
  Clock clock(host);
  RunLog log(host);
  RunServices services{files, console, clock, log};
  RunCommand(ReadCommandLine(CommandWords(argc, argv)), services);
}
