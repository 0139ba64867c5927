// A log that several processes add records to, on this machine and on others that share the
// file, each record stamped with the local date and time and its lines ended as the host's
// text files end theirs.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "host/host_types.h"
#include "host/system_clock.h"

namespace quorvane {

class SharedLog {
 public:
  // Opens `name` (relative to the current folder) for adding to its end, and creates it, as
  // any program's new file, where it does not exist.
  virtual HostError OpenLogFile(const char* name, HostHandle& handle) = 0;
  // A record is added between LockLog, which takes an exclusive lock of the whole file that
  // every process adding to it this way takes (and waits for it at most
  // kFolderLockWaitSeconds; where the file system keeps no such locks, the record is added
  // without), and UnlockLog.
  virtual HostError LockLog(HostHandle handle) = 0;
  // Adds bytes at the log's end, a short write being code 0 with its cause, as a file's write.
  virtual HostError AppendToLog(HostHandle handle, std::span<const std::byte> bytes) = 0;
  virtual void UnlockLog(HostHandle handle) = 0;

  // The local date and time of day now.
  virtual HostError LocalTime(CalendarDate& date, ClockTime& time) = 0;
  // How this host's own text files end a line.
  virtual std::string_view InterfaceLineEnd() = 0;
  // The host's own words for a cause; valid until the next call.
  virtual const char* DescribeError(int cause) = 0;

 protected:
  ~SharedLog() = default;
};

}  // namespace quorvane
