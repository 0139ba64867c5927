// The upgrade from the banner to the last message.
//
// In the current directory: checks that QUORVANE.CHP exists and QUORVANE.OLD does not, keeps
// the version 1.2 file whole under the name QUORVANE.OLD, and writes the version 1.4 record,
// stamped with today's day number, to a new QUORVANE.CHP. Once the folder starts to change, the
// first failure undoes what this run did, newest first, and says where the data is.
#pragma once

#include "host/host.h"
#include "services/console.h"
#include "services/record_files.h"

namespace quorvane {

// Returns how the process is to end: success also after either precondition message.
// `error_code` is the one that `files` and `console` note into.
ExitStatus RunUpgrade(Host& clock, const ErrorCode& error_code, RecordFiles& files,
                      Console& console);

}  // namespace quorvane
