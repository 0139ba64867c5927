// Every failure code a run can note, with the words that stand for it where the host gives
// none: the host's DOS numbers (host.h) and the services' own. A new code is one row here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/host_types.h"

namespace quorvane {

inline constexpr std::uint16_t kRequestNotPossible = 1;
inline constexpr std::uint16_t kBadFileNumber = 6;
inline constexpr std::uint16_t kInvalidAccessCode = 12;
inline constexpr std::uint16_t kFileNumberInUse = 55;
// Also the host's code for a full disk.
inline constexpr std::uint16_t kShortWrite = kDosDiskFull;
inline constexpr std::uint16_t kShortRead = 62;

struct ErrorNumber {
  std::uint16_t code;
  std::string_view words;
};

inline constexpr std::array kErrorNumbers = {
    ErrorNumber{0, "no failure"},
    ErrorNumber{kRequestNotPossible, "request not possible"},
    ErrorNumber{kDosFileNotFound, "file not found"},
    ErrorNumber{kDosPathNotFound, "path not found"},
    ErrorNumber{kDosTooManyOpenFiles, "too many open files"},
    ErrorNumber{kDosAccessDenied, "access denied"},
    ErrorNumber{kBadFileNumber, "bad file number"},
    ErrorNumber{kInvalidAccessCode, "invalid access code"},
    ErrorNumber{kDosNotSameDevice, "not the same device"},
    ErrorNumber{kDosNoMoreFiles, "no more files"},
    ErrorNumber{kDosGeneralFailure, "general failure"},
    ErrorNumber{kDosSharingViolation, "sharing violation"},
    ErrorNumber{kFileNumberInUse, "file number already open"},
    ErrorNumber{kShortWrite, "fewer bytes written than asked"},
    ErrorNumber{kShortRead, "fewer bytes read than asked"},
};

constexpr bool EachCodeIsOneRow() {
  for (std::size_t i = 0; i < kErrorNumbers.size(); ++i) {
    for (std::size_t j = i + 1; j < kErrorNumbers.size(); ++j) {
      if (kErrorNumbers[i].code == kErrorNumbers[j].code) return false;
    }
  }
  return true;
}
static_assert(EachCodeIsOneRow());

// The words of `code`; "failure" for a code no row names.
constexpr std::string_view WordsOf(std::uint16_t code) {
  for (const ErrorNumber& number : kErrorNumbers) {
    if (number.code == code) return number.words;
  }
  return "failure";
}

}  // namespace quorvane
