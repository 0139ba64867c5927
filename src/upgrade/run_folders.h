// A command's upgrade or check, in each folder it names one after another, or in the current
// folder.
//
// Each folder is run exactly as a call with that one folder would run it: its lock, its
// checks, its transcript. Where there are several, every folder is entered once first, so that
// one that cannot be entered changes nothing anywhere; each line of a check names its folder
// after its first words ("not ready: /srv/a: ..."); each transcript follows a line that names
// its folder ("folder: /srv/a"), and only the first upgrade clears the screen. With --log,
// each folder's run adds its record to the log before requests to end the process, held
// during the upgrade, are let go.
#pragma once

#include "services/clock.h"
#include "services/console.h"
#include "services/record_files.h"
#include "services/run_log.h"
#include "upgrade/command_line.h"

namespace quorvane {

struct RunServices {
  RecordFiles& files;
  Console& console;
  Clock& clock;
  RunLog& log;
};

// The status of the whole call. A check: 1 where any folder is not ready, else 0 where any is
// ready, else 3 (every one is upgraded already). An upgrade: the first folder's status that is
// not 0, else 0. A FOLDER that cannot be entered, or a log that cannot be opened, is a
// command-line error (2), said before anything is done.
ExitStatus RunFolders(const Command& command, RunServices& services);

}  // namespace quorvane
