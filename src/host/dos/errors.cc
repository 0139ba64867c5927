#include "host/dos/errors.h"

#include "host/dos/held_requests.h"

namespace quorvane::dos {

// DOS versions differ in what a call that failed on a critical error returns (83, 5, 31), so
// a critical error met since the last failure stands for the failure whatever the number.
HostError FromDos(std::uint16_t dos_error) {
  if (const std::uint16_t critical = TakeCriticalError(); critical != 0) {
    return {critical, critical};
  }
  if (dos_error == kFileExists) return {kDosAccessDenied, dos_error};
  return {dos_error, dos_error};
}

}  // namespace quorvane::dos
