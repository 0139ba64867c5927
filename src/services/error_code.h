// The one failure code of the process: 0 when nothing failed. Every record-file operation
// clears it when it starts. The console never clears it: a failed write is noted (where a
// failure is noted already, that one stays), but a short write sets 61 over whatever was there.
#pragma once

#include <cstdint>

#include "host/host_types.h"
#include "services/error_numbers.h"

namespace quorvane {

class ErrorCode {
 public:
  std::uint16_t Value() const { return code_; }
  // The host's own error number behind the code, 0 when the code is the services' own.
  int Cause() const { return cause_; }

  void Clear() { Set(0); }
  // Keeps a failure that is noted already: the code is taken only while none is.
  void NoteError(std::uint16_t code, int cause = 0);
  void NoteError(HostError error) { NoteError(error.code, error.cause); }
  // Replaces whatever is noted.
  void Set(std::uint16_t code, int cause = 0);

 private:
  std::uint16_t code_ = 0;
  int cause_ = 0;
};

}  // namespace quorvane
