// Who may use a file on POSIX: owner, group, permission bits, access ACL and extended
// attributes, read from an open file and given to a new one.
#pragma once

#include <sys/acl.h>
#include <sys/stat.h>

#include "host/file_system.h"
#include "host/linux/file_identity.h"

namespace quorvane {

// Whether a file that this process creates in the folder `folder` (its facts, or the errno of
// the look at it), after renaming `file` there, can end with that file's owner and group, by
// what this process may do: its effective capabilities, its user namespace's maps and the
// folder's sticky bit, as the kernel counts them. An errno when that cannot be told.
int CheckOwnershipCanBeKept(HeldFile& file, const FileFacts& folder, int folder_error,
                            AccessCheck& check);

// The access of one open file, to be given to files this process creates.
class AccessModel {
 public:
  constexpr AccessModel() = default;
  ~AccessModel();
  AccessModel(const AccessModel&) = delete;
  AccessModel& operator=(const AccessModel&) = delete;

  // Reads everything from the descriptor, never from a name, which another process could
  // point at another file in between; forgets what an earlier call read. Returns 0 or an errno.
  int Read(int descriptor);
  // The permission bits to create with: the owner's alone, so that nobody else can open the
  // new file before it has all of its access, and the owner's write, without which the kernel
  // refuses the owner's extended attributes on a file whose model is read-only. The umask may
  // take some away; ApplyTo gives them back first.
  mode_t CreationMode() const { return (status_.st_mode & 0700) | S_IRUSR | S_IWUSR; }
  // The model's length when it was read.
  off_t Length() const { return status_.st_size; }
  // Gives the new file open as `descriptor`, whose status is `now`, this access and checks the
  // outcome. A call that the file system refuses because it keeps no such thing (FAT) is no
  // failure as long as the file ends with exactly the model's owner, group and bits. Returns 0
  // or an errno.
  int ApplyTo(int descriptor, const struct stat& now);
  // After writes to the new file: gives it again what a write takes away (the set-user-ID and
  // set-group-ID bits for a process that is not root, file capabilities for everyone), then
  // reads its whole access back and compares it with this one: EPERM where it differs.
  int KeepAfterWrites(int descriptor);

 private:
  int KeepExtendedAttributes(int descriptor);
  // Gives the new file the model's bits where they differ, then compares its owner, group,
  // bits and, where asked, its ACL with the model's.
  int FinishAndCompare(int descriptor, bool compare_acl) const;

  int model_ = -1;
  struct stat status_ {};
  acl_t acl_ = nullptr;  // none where the file system keeps no ACLs
  bool without_attributes_ =
      false;  // the model's list of extended attributes was empty or not kept
};

}  // namespace quorvane
