// A standard output that nobody reads to the end: the upgrade goes on without its reader.
#include <gtest/gtest.h>

#include "e2e_support.h"

namespace quorvane::testing {
namespace {

TEST(ClosedOutput, AnUnreadStandardOutputDoesNotStopTheUpgrade) {
  struct Case {
    const char* what;
    RunOptions options;
  };
  RunOptions closed_from_start;
  closed_from_start.output_closed = true;
  RunOptions closed_after_first_line;
  closed_after_first_line.read_at_most = 1;
  for (const Case& c : {Case{"closed from the start", closed_from_start},
                        Case{"closed after the first bytes", closed_after_first_line}}) {
    ScratchFolder folder;
    const std::vector<std::byte> data = RandomBytes(1380, 31);
    folder.Write("QUORVANE.CHP", data);
    RunOptions options = c.options;
    options.error_output_captured = true;
    const RunResult run = RunUtility(folder.Path(), options);
    EXPECT_EQ(run.signal, 0) << c.what;
    EXPECT_EQ(run.exit_status, 0) << c.what;
    // A reader that went away lost nothing it wanted: no complaint.
    EXPECT_EQ(run.error_output, "") << c.what;
    EXPECT_TRUE(IsConverted(folder, data)) << c.what;
  }
}

}  // namespace
}  // namespace quorvane::testing
