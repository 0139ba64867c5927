// Where the Linux host's errno values become DOS error numbers: every HostError the host
// returns is made here.
#pragma once

#include <cerrno>
#include <initializer_list>

#include "host/host_types.h"

namespace quorvane {

// The mapping of errno to DOS numbers that host_types.h lists.
HostError FromErrno(int error);
inline HostError LastError() { return FromErrno(errno); }

// Where what the call was asked decides the number, not the errno alone:
//   MissingFolder   3 for a folder that is not there (ENOENT, which FromErrno makes 2); any
//                   other errno as FromErrno has it
//   InUseElsewhere  32 for a file that another process holds, refused to "deny all" (EBUSY)
//   NoMoreFiles     18, cause 0, for a search that found nothing (more)
//   NotOfItsKind    31, cause 0, for a file that is there but not what was asked for (a time
//                   zone file that is none)
//   NotAFailure     code 0 with the errno behind a call that did less than asked and is not
//                   to fail for it (a transfer cut short by a full disk, a refused folder lock)
HostError MissingFolder(int error);
inline HostError InUseElsewhere() { return {kDosSharingViolation, EBUSY}; }
inline HostError NoMoreFiles() { return {kDosNoMoreFiles, 0}; }
inline HostError NotOfItsKind() { return {kDosGeneralFailure, 0}; }
inline HostError NotAFailure(int error) { return {0, error}; }

bool IsOneOf(int error, std::initializer_list<int> errors);

}  // namespace quorvane
