// The one failure code of the process: 0 when nothing failed. Every record-file operation
// clears it when it starts; the console writes note into it without clearing it.
#pragma once

#include <cstdint>

#include "host/host.h"

namespace quorvane {

// Codes of the services' own, beside the host's DOS numbers (host.h).
inline constexpr std::uint16_t kRequestNotPossible = 1;
inline constexpr std::uint16_t kBadFileNumber = 6;
inline constexpr std::uint16_t kInvalidAccessCode = 12;
inline constexpr std::uint16_t kFileNumberInUse = 55;
inline constexpr std::uint16_t kShortWrite = 61;
inline constexpr std::uint16_t kShortRead = 62;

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
