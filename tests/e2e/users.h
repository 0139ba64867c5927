// The users the end-to-end tests run the utility as, through setpriv(1).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "posix_users.h"
#include "run_utility.h"

namespace quorvane::testing {

struct User {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;  // supplementary
};

inline const User kNobodyUser = {kNobody, kNobody, {}};
inline const User kPlainUser = {kUser, kUser, {}};
inline const User kDataGroupMember = {kUser, kUser, {kDataGroup}};

// The words that run the command after them as `user`.
inline std::vector<std::string> As(const User& user) {
  std::vector<std::string> command = {"setpriv", "--reuid=" + std::to_string(user.uid),
                                      "--regid=" + std::to_string(user.gid)};
  if (user.groups.empty()) {
    command.push_back("--clear-groups");
  } else {
    std::string groups = "--groups=";
    for (const gid_t group : user.groups) groups += std::to_string(group) + ",";
    groups.pop_back();
    command.push_back(groups);
  }
  command.push_back("--");
  return command;
}

inline RunOptions RunAs(const User& user) {
  RunOptions options;
  options.wrapper = As(user);
  return options;
}

}  // namespace quorvane::testing
