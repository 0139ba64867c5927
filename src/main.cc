// quorvane-upgrade: upgrades the Quorvane data file in the current directory from version 1.2
// to version 1.4. Takes no arguments and asks nothing.
#include "host/system_host.h"
#include "services/clock.h"
#include "services/console.h"
#include "services/error_code.h"
#include "services/record_files.h"
#include "upgrade/upgrade_run.h"

int main() {
  quorvane::Host& host = quorvane::SystemHost();
  quorvane::ErrorCode error_code;
  quorvane::RecordFiles files(host, error_code);
  quorvane::Console console(host, error_code);
  quorvane::Clock clock(host);
  console.EndRun(
      quorvane::RunUpgrade(quorvane::RunMode::kUpgrade, error_code, files, console, clock));
}
