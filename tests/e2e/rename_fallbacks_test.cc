// Where the system has no rename that refuses to replace, the upgrade takes its other roads,
// and none of them replaces a backup that is in the way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "strace_support.h"

namespace quorvane::testing {
namespace {

// The roads of the system-call sweep on which that rename fails.
std::vector<Scenario> RoadsWithoutNoReplaceRename() {
  std::vector<Scenario> roads;
  std::copy_if(kScenarios.begin(), kScenarios.end(), std::back_inserter(roads),
               [](const Scenario& scenario) {
                 return std::find(scenario.failing_calls.begin(), scenario.failing_calls.end(),
                                  "renameat2") != scenario.failing_calls.end();
               });
  return roads;
}

TEST(RenameFallbacks, WithoutAnAtomicNoReplaceRenameTheUpgradeStillNeverReplaces) {
  if (!HaveProgram("strace")) GTEST_SKIP() << "strace is not installed";
  const std::vector<Scenario> roads = RoadsWithoutNoReplaceRename();
  ASSERT_FALSE(roads.empty());
  const std::vector<std::byte> data = RandomBytes(1380, 26);
  for (const Scenario& road : roads) {
    // Tracing all calls, as strace does when told only what to inject.
    const RunOptions options = Traced("trace=all", road.wrapper_options);
    ScratchFolder folder;
    folder.Write("QUORVANE.CHP", data);
    const RunResult run = RunUtility(folder.Path(), options);
    EXPECT_EQ(run.output, kSuccessTranscript) << road.name;
    EXPECT_TRUE(IsConverted(folder, data)) << road.name;

    // A backup that appears in the way (here: a directory that the existence test skips).
    ScratchFolder blocked;
    blocked.Write("QUORVANE.CHP", data);
    ::mkdir(blocked.PathOf("QUORVANE.OLD").c_str(), 0755);
    const RunResult refused = RunUtility(blocked.Path(), options);
    EXPECT_EQ(refused.exit_status, 1) << road.name;
    EXPECT_EQ(blocked.Read("QUORVANE.CHP"), data) << road.name;
  }
}

}  // namespace
}  // namespace quorvane::testing
