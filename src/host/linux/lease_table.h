// Leases that other programs hold on a file (Samba's kernel oplocks, NFS delegations), found in
// the kernel's table of locks without opening the file: an open, even one that does not wait,
// starts to break them.
#pragma once

#include <cstdint>

namespace quorvane {

enum class HeldLease : std::uint8_t {
  kNone,
  kRead,     // a read lease: an open for reading leaves it alone
  kWrite,    // a write lease, or one being broken: any open breaks it
  kUnknown,  // the table cannot be read (no /proc)
};

// The lease held on the file that `path` names, following links as an open does. kNone also
// for a name that cannot be looked at, for the open to report. The table lists the leases of
// this process's PID namespace; one held by a process outside it is not seen.
HeldLease FindLease(const char* path);

}  // namespace quorvane
