// The upgrade of the current folder from the banner to the last message, or its check.
//
// The run puts three parts together: the checks decide whether anything stands in the way
// (upgrade_checks.h), the change of the folder does the upgrade and undoes it where it fails
// (folder_change.h), and the words say all of it (run_words.h). An upgrade goes ahead only
// where the checks allow it, and keeps requests to interrupt the process back from its rename
// on; a check makes the tests and changes nothing.
#pragma once

#include "services/clock.h"
#include "services/console.h"
#include "services/record_files.h"
#include "upgrade/run_options.h"

namespace quorvane {

// Returns how the process is to end: an upgrade succeeds also after either precondition
// message; a check succeeds when the upgrade would go ahead, and says kAlreadyDone when the
// data file is the upgrade of the backup beside it. An upgrade that changed the folder returns
// with requests to interrupt the process still held: the caller releases them
// (Console::ReleaseInterruptions) once it has kept the record of the run, so that no such
// request can come between the two.
ExitStatus RunUpgrade(const RunOptions& options, RecordFiles& files, Console& console,
                      Clock& clock);

}  // namespace quorvane
