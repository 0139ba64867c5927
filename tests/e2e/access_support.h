// Users and file owners for the end-to-end tests of who may use the data files.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace quorvane::testing {

inline constexpr uid_t kUser = 1000;
inline constexpr uid_t kOtherUser = 1001;
inline constexpr gid_t kOtherGroup = 1001;
inline constexpr gid_t kDataGroup = 1500;
inline constexpr gid_t kFolderGroup = 1600;

struct User {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;  // supplementary
};

inline const User kPlainUser = {kUser, kUser, {}};
inline const User kDataGroupMember = {kUser, kUser, {kDataGroup}};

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

inline struct stat StatusOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status;
}

inline std::string Describe(const struct stat& status) {
  std::ostringstream text;
  text << status.st_uid << ":" << status.st_gid << " " << std::oct << (status.st_mode & 07777);
  return text.str();
}

// Why a test that gives files to other users cannot run here; empty when it can.
inline std::string WhyNotRootWith(const std::vector<std::string>& programs) {
  if (::geteuid() != 0) return "needs root, to give files to other users";
  for (const std::string& program : programs) {
    if (!HaveProgram(program)) return program + " is not installed";
  }
  return "";
}

}  // namespace quorvane::testing
