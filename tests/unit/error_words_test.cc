// The words a failure is described by: the host's own for a cause it gave, the utility's own
// for a code noted without one.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "fake_host.h"
#include "services/record_files.h"

namespace quorvane {
namespace {

using testing::FakeHost;
using testing::HostCall;

TEST(ErrorWords, ACodeWithoutACauseIsDescribedInTheUtilitysOwnWords) {
  FakeHost host;
  ErrorCode error_code;
  RecordFiles files{host, error_code};
  host.entries["SHORT"].bytes.resize(10);
  std::array<std::byte, 20> buffer{};

  files.ReadRecord(1, 1, buffer, 20);
  EXPECT_EQ(error_code.Value(), kBadFileNumber);
  EXPECT_EQ(files.DescribeError().View(), "bad file number");

  files.OpenRecordFile("SHORT", 1, 20, kModeRecord | kAccessRequestRead);
  files.ReadRecord(1, 1, buffer, 20);
  EXPECT_EQ(error_code.Value(), kShortRead);
  EXPECT_EQ(files.DescribeError().View(), "fewer bytes read than asked");

  host.FailCall(HostCall::kRenameFile, 1, {kDosSharingViolation, 0});
  files.RenameFile("SHORT", "OTHER");
  EXPECT_EQ(files.DescribeError().View(), "sharing violation");

  host.FailCall(HostCall::kRenameFile, 2, {kDosSharingViolation, 32});
  files.RenameFile("SHORT", "OTHER");
  EXPECT_EQ(files.DescribeError().View(), "fake cause 32");
}

}  // namespace
}  // namespace quorvane
