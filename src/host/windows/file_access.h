// The access of a file as Windows keeps it: its DACL, with the flags that say whether it takes
// entries from its folder, and its read-only, hidden and system attributes.
//
// The owner is not part of it: a new file belongs to the user who creates it, and giving it to
// another user takes a privilege that an upgrade does not ask for. Who may read and write a
// file is the DACL's to say.
#pragma once

#include "host/windows/win32.h"

namespace quorvane {

class AccessModel {
 public:
  AccessModel() = default;
  AccessModel(const AccessModel&) = delete;
  AccessModel& operator=(const AccessModel&) = delete;
  ~AccessModel();

  // Reads the access of an open file (a handle with READ_CONTROL); returns 0 or a Win32 error.
  DWORD Read(HANDLE file);

  // The hidden and system attributes, which a file is given when it is created.
  DWORD CreationAttributes() const;
  // The read-only attribute, which a file is given when it is closed: until then it would keep
  // nothing from this process, and the file could not be taken back.
  bool ReadOnly() const;

  // Gives `file` (a handle with WRITE_DAC, which a file's owner always has) the DACL exactly as
  // the model has it, entries taken from the folder included: Windows's own re-inheriting
  // would name the user who runs the upgrade where the model names its creator. Returns 0 or a
  // Win32 error, ERROR_NOT_SUPPORTED when the file system does not keep it so.
  DWORD ApplyTo(HANDLE file) const;

 private:
  DWORD CompareWith(HANDLE file, bool& same) const;

  PSECURITY_DESCRIPTOR descriptor_ = nullptr;  // owns the DACL below; from the system's heap
  PACL dacl_ = nullptr;                        // null: no DACL, every access allowed
  SECURITY_DESCRIPTOR_CONTROL control_ = 0;
  DWORD attributes_ = 0;
};

}  // namespace quorvane
