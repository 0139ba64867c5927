// The host of the machine the program runs on, made ready on first use: standard input,
// output and error are open (on /dev/null where they were not), and a write to a closed pipe
// fails instead of ending the process.
#pragma once

#include "host/host.h"

namespace quorvane {

Host& SystemHost();

}  // namespace quorvane
