// The door to the operating system: what the record files, the console, the clock and the log
// need of the machine, in place of the DOS and PC BIOS services the utility was first written
// for. Each of them takes the one part it uses (file_system.h, terminal.h, system_clock.h,
// shared_log.h); a Host is every part at once, as the program's start hands them out.
//
// Exactly one implementation is linked into a build, the folder beside this file that the
// build chooses (linux/, windows/, dos/); tests hand the services a double of it. Every call
// reports its outcome as a HostError whose code is in DOS numbering (host_types.h), so the
// services above read the same numbers on every host.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "host/file_system.h"
#include "host/host_types.h"
#include "host/shared_log.h"
#include "host/system_clock.h"
#include "host/terminal.h"

namespace quorvane {

class Host : public FileSystem, public Terminal, public SystemClock, public SharedLog {
 public:
  // The calls that more than one part has: one call of the host answers for all of them.
  HostHandle StandardHandle(StandardStream stream) override = 0;
  HostError WriteFile(HostHandle handle, std::span<const std::byte> bytes,
                      std::size_t& transferred) override = 0;
  std::string_view InterfaceLineEnd() override = 0;
  const char* DescribeError(int cause) override = 0;

 protected:
  ~Host() = default;
};

}  // namespace quorvane
