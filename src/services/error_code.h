// The one failure code of the process: 0 when nothing failed. Every record-file operation
// clears it when it starts; the console writes note into it without clearing it.
#pragma once

#include <cstdint>

#include "host/host.h"
#include "services/error_numbers.h"

namespace quorvane {

class ErrorCode {
 public:
  std::uint16_t Value() const { return code_; }
  // The host's own error number behind the code, 0 when the code is the services' own.
  int Cause() const { return cause_; }

  void Clear() { Set(0); }
  // Keeps the first failure: the code is taken only while no other is noted.
  void NoteError(std::uint16_t code, int cause = 0);
  void NoteError(HostError error) { NoteError(error.code, error.cause); }
  // Replaces whatever is noted.
  void Set(std::uint16_t code, int cause = 0);

 private:
  std::uint16_t code_ = 0;
  int cause_ = 0;
};

}  // namespace quorvane
