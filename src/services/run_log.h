// The log that --log keeps: for each folder's run, a line with the date and time, the exit
// status and the folder, then what the run wrote to standard output, byte for byte.
//
//   2027-01-02 09:05:07 status 0 /srv/quorvane
//
// Records are added whole, under a lock of the log's own, so that runs on several machines that
// share one log never mix or cut each other's records.
#pragma once

#include <cstdint>

#include "host/shared_log.h"
#include "services/text.h"

namespace quorvane {

class RunLog {
 public:
  explicit RunLog(SharedLog& host) : host_(host) {}
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  // Opens (or creates) the log named `name`, relative to the current folder.
  HostError Open(const char* name);
  bool IsOpen() const { return open_; }
  // Adds the record of one folder's run: `folder` as given (shown with its control bytes
  // escaped), `status` and `output`, what the run wrote; `left_out` bytes of it that did not
  // fit where they were kept are named in a line of their own.
  HostError Add(Text folder, std::uint8_t status, Text output, std::size_t left_out);
  // The host's words for what went wrong with the log.
  Text DescribeError(HostError error);

 private:
  HostError Write(Text text);
  HostError WriteRecord(Text folder, std::uint8_t status, Text output, std::size_t left_out);

  SharedLog& host_;
  HostHandle handle_ = 0;
  bool open_ = false;
};

}  // namespace quorvane
