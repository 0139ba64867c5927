/*
 * Turns a DOS error number into a HostError whose cause keeps that number, unless a held critical
 * error replaces both.
 */
#include "host/dos/dos_errors.h"

#include "host/dos/held_requests.h"

namespace quorvane::dos {

HostError FromDos(std::uint16_t dos_error) {
  if (dos_error == kFileExists) return {kDosAccessDenied, dos_error};
  if (dos_error == kFailedOnCriticalError) {
    if (const std::uint16_t critical = TakeCriticalError(); critical != 0) {
      return {critical, critical};
    }
  }
  return {dos_error, dos_error};
}

}  // namespace quorvane::dos
