// A fake host with the services over it, as the program sets them up, for tests of the run.
#pragma once

#include <cstddef>
#include <vector>

#include "fake_host.h"
#include "upgrade/upgrade_run.h"

namespace quorvane::testing {

struct Rig {
  Rig() = default;
  // With `data` as the data file.
  explicit Rig(const std::vector<std::byte>& data) {
    host.entries["QUORVANE.CHP"] = {.bytes = data};
  }

  FakeHost host;
  ErrorCode error_code;
  RecordFiles files{host, error_code};
  Console console{host};
  Clock clock{host};

  // Runs as the program does with one folder, or with several where `folder_label` names
  // this one.
  ExitStatus Run(RunMode mode = RunMode::kUpgrade, Text folder_label = {}) {
    const RunOptions options{.mode = mode, .folder_label = folder_label};
    const ExitStatus status = RunUpgrade(options, files, console, clock);
    console.ReleaseInterruptions();
    return status;
  }
};

}  // namespace quorvane::testing
