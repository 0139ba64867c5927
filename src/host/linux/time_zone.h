// The local time zone, loaded before the folder starts to change.
//
// The C library reads the zone's file on the first local-time conversion: that read can wait
// for ever (a FIFO, a hung mount) or fail (no descriptor left, no such zone, a damaged file),
// and where it fails the C library converts by UTC without a word. So the file it would read is
// looked at first, opened without waiting, and only a regular time zone file that holds all
// that its headers announce, or a zone that needs no file, is handed on to the C library.
#pragma once

#include "host/host_types.h"

namespace quorvane {

// Loads the local time zone into the C library. Fails, naming the file in `zone_file`, where
// that file cannot be read (the errno as cause), or is not a whole regular time zone file (cause
// 0), and TZ holds no rule of its own to fall back on. No TZ and no /etc/localtime is UTC, as the
// C library has it.
HostError LoadLocalTimeZone(FoundName& zone_file);

// Whether `text` starts as a zone rule of its own does (std offset ...: "UTC0", "EST5EDT,...",
// "<+14>-14"), which the C library reads where no file of that name is to be had.
bool IsZoneRule(const char* text);

}  // namespace quorvane
