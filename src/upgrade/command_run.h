// What the utility does with the command its words make: shows the usage or the version,
// refuses words that make no command, or runs each folder it names; then ends the process.
//
// A run that would have succeeded but could not write all it said to standard output (a full
// disk under a log) says so where it still can, on standard error, and ends with status 4: it
// does not claim a success that nobody saw.
#pragma once

#include "upgrade/command_line.h"
#include "upgrade/run_folders.h"

namespace quorvane {

[[noreturn]] void RunCommand(const Command& command, RunServices& services);

}  // namespace quorvane
