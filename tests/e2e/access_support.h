// File owners and bits for the end-to-end tests of who may use the data files.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "users.h"

namespace quorvane::testing {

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
