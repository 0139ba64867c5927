// Where the Linux host's errno values become DOS error numbers.
#pragma once

#include <cerrno>
#include <initializer_list>

#include "host/host.h"

namespace quorvane {

// The one mapping of errno to DOS numbers (host.h lists it).
HostError FromErrno(int error);
inline HostError LastError() { return FromErrno(errno); }

bool IsOneOf(int error, std::initializer_list<int> errors);

}  // namespace quorvane
