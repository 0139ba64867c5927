/*
 * Stores a failure code and its cause together, so neither outlives the other.
 */
#include "services/error_code.h"

namespace quorvane {

void ErrorCode::NoteError(std::uint16_t code, int cause) {
  if (code_ == 0) Set(code, cause);
}

void ErrorCode::Set(std::uint16_t code, int cause) {
  code_ = code;
  cause_ = cause;
}

}  // namespace quorvane
