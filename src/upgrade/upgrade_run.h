// The upgrade from the banner to the last message.
//
// In the current directory: checks that QUORVANE.CHP exists, in exactly one spelling, and
// QUORVANE.OLD does not, that no other program has the data file open and that the new file
// can keep its access; keeps the version 1.2 file whole under the name QUORVANE.OLD, and writes
// the version 1.4 record, stamped with today's day number, to a new QUORVANE.CHP. Once the
// folder starts to change, the first failure undoes what this run did, newest first, and says
// where the data is. A check makes the same tests, changes nothing and says what it found.
#pragma once

#include <cstdint>

#include "services/clock.h"
#include "services/console.h"
#include "services/record_files.h"

namespace quorvane {

enum class RunMode : std::uint8_t {
  kUpgrade,
  kCheck,  // a dry run: one line per finding, no screen set-up, nothing changed
};

struct RunOptions {
  RunMode mode = RunMode::kUpgrade;
  // The folder as given where several are run one after another, which each line of a check
  // names after its first words and an upgrade's transcript in a line before it; empty where
  // there is one folder.
  Text folder_label;
  // Only the first of several upgrades clears the screen.
  bool clears_screen = true;
};

// Returns how the process is to end: an upgrade succeeds also after either precondition
// message; a check succeeds when the upgrade would go ahead, and says kAlreadyDone when the
// data file is the upgrade of the backup beside it. `error_code` is the one that `files` and
// `console` note into. An upgrade that changed the folder returns with requests to interrupt
// the process still held: the caller releases them (Console::ReleaseInterruptions) once it has
// kept the record of the run, so that no such request can come between the two.
ExitStatus RunUpgrade(const RunOptions& options, const ErrorCode& error_code, RecordFiles& files,
                      Console& console, Clock& clock);

}  // namespace quorvane
