// A failure code as the services keep it for whoever looks after a call: 0 when nothing failed.
// The record files set theirs from what each of their operations returns; the console notes the
// failures of its writes in one of its own (where one is noted already, that one stays, but a
// short write sets 61 over whatever was there). Nobody decides anything by reading one: each
// caller looks at what its own call returned.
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
  void Set(HostError error) { Set(error.code, error.cause); }

 private:
  std::uint16_t code_ = 0;
  int cause_ = 0;
};

}  // namespace quorvane
