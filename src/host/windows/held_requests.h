// Console control requests (Ctrl-C, Ctrl-Break, a closed console window, a logoff, a shutdown)
// held back while the folder is half done.
//
// A request that comes while held is never answered: its handler waits, because Windows ends
// the process as soon as the handler of a close, logoff or shutdown returns. The process ends
// itself once the release is over. A request at any other time gets Windows's own handling:
// the process ends at once, with status 0xC000013A.
#pragma once

namespace quorvane {

class HeldRequests {
 public:
  // From now on requests wait. The thread that calls this makes the release too.
  void Hold();
  // From now on a request cuts the release short: a write of the release that waits on a
  // stuck reader is cancelled. A request that was held lets such a write wait a moment first.
  void BeginRelease();
  // Whether the release is to stop writing.
  bool CutShort() const;
  // Stops holding; true when a request came, and then the caller ends the process.
  bool EndRelease();

 private:
  bool requested_ = false;
};

}  // namespace quorvane
