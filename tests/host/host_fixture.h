// The record files over the host of this build, in a scratch folder of their own.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/system_host.h"
#include "scratch_folder.h"
#include "services/record_files.h"

namespace quorvane::testing {

inline Text AsText(const std::string& text) {
  return {text.data(), static_cast<std::uint16_t>(text.size())};
}

class HostFixture : public ::testing::Test {
 protected:
  ScratchFolder folder;
  ErrorCode error_code;
  RecordFiles files{SystemHost(), error_code};

  std::string In(const std::string& name) const { return folder.PathOf(name); }
  std::string Found(const std::string& name) {
    return std::string(files.FileExists(AsText(In(name))).View());
  }
};

}  // namespace quorvane::testing
