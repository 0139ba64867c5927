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
  std::size_t arrived = 0;

  const HostError unopened = files.ReadRecord(1, 1, buffer, 20, arrived);
  EXPECT_EQ(error_code.Value(), kBadFileNumber);
  EXPECT_EQ(files.DescribeError(unopened).View(), "bad file number");

  files.OpenRecordFile("SHORT", 1, 20, kModeRecord | kAccessRequestRead);
  const HostError short_read = files.ReadRecord(1, 1, buffer, 20, arrived);
  EXPECT_EQ(error_code.Value(), kShortRead);
  EXPECT_EQ(files.DescribeError(short_read).View(), "fewer bytes read than asked");

  host.FailCall(HostCall::kRenameFile, 1, {kDosSharingViolation, 0});
  const HostError shared = files.RenameFile("SHORT", "OTHER");
  EXPECT_EQ(files.DescribeError(shared).View(), "sharing violation");

  host.FailCall(HostCall::kRenameFile, 2, {kDosSharingViolation, 32});
  const HostError caused = files.RenameFile("SHORT", "OTHER");
  EXPECT_EQ(files.DescribeError(caused).View(), "fake cause 32");
}

}  // namespace
}  // namespace quorvane
