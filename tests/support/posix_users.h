// The users and groups that POSIX tests give files to and run as: root passes every permission
// check, so a test of one drops to another user. Each id need not exist in the user database.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

namespace quorvane::testing {

inline constexpr uid_t kNobody = 65534;  // also its group
inline constexpr uid_t kUser = 1000;     // also its group
inline constexpr uid_t kOtherUser = 1001;
inline constexpr gid_t kOtherGroup = 1001;
inline constexpr gid_t kDataGroup = 1500;
inline constexpr gid_t kFolderGroup = 1600;

// Makes this process `user`, in the group of the same number and no other; false when that
// failed. For a child process: there is no way back.
inline bool BecomeUser(uid_t user) {
  return ::setgroups(0, nullptr) == 0 && ::setresgid(user, user, user) == 0 &&
         ::setresuid(user, user, user) == 0;
}

}  // namespace quorvane::testing
