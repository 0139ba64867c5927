#include "upgrade/upgrade_run.h"

#include "upgrade/folder_change.h"
#include "upgrade/run_words.h"
#include "upgrade/upgrade_checks.h"

namespace quorvane {

ExitStatus RunUpgrade(const RunOptions& options, RecordFiles& files, Console& console,
                      Clock& clock) {
  RunWords words(options, console, files);
  UpgradeChecks checks(options.mode, files, clock, words);
  if (options.mode == RunMode::kCheck) return checks.Check();

  words.StartTranscript();
  if (!checks.Permit()) {
    files.CloseFiles({});
    return checks.Refusal();
  }
  words.Renaming();
  // From the rename to the last message an interruption would leave the data half moved; the
  // caller lets go once it has kept the record of the run.
  console.HoldInterruptions();
  FolderChange change(files, words);
  return change.Make(checks.DataFileName(), checks.Today());
}

}  // namespace quorvane
