// Two runs started at the same moment in one folder, round after round: whatever the
// interleaving, they never convert twice nor lose the data; with the folder lock, exactly one
// upgrades.
#include <gtest/gtest.h>

#include "e2e_support.h"

namespace quorvane::testing {
namespace {

using RoundExpectation = void (*)(const ScratchFolder& folder, const std::vector<std::byte>& data,
                                  const TwoRuns& runs, const std::string& what);

// Forty rounds, each in a fresh folder holding `data`: two runs at once, then `expect`.
void ExpectOfEveryRound(const std::vector<std::byte>& data, RoundExpectation expect) {
  for (int round = 0; round < 40; ++round) {
    ScratchFolder folder;
    folder.Write("QUORVANE.CHP", data);
    const TwoRuns runs = RunTwiceAtOnce(folder);
    expect(folder, data, runs, DescribeRound(round, runs));
  }
}

void ExpectNeitherLosesDataNorConvertsTwice(const ScratchFolder& folder,
                                            const std::vector<std::byte>& data, const TwoRuns& runs,
                                            const std::string& what) {
  const int upgrades = Upgrades(runs);
  EXPECT_LE(upgrades, 1) << what;
  if (upgrades == 1) {
    EXPECT_TRUE(IsConverted(folder, data)) << what;
  } else {
    EXPECT_EQ(folder.Snapshot().size(), 1u) << what;
    EXPECT_TRUE(folder.Contains("QUORVANE.CHP") ? folder.Read("QUORVANE.CHP") == data
                                                : folder.Read("QUORVANE.OLD") == data)
        << what;
  }
  EXPECT_TRUE(EndedCleanly(runs.first)) << what;
  EXPECT_TRUE(EndedCleanly(runs.second)) << what;
}

void ExpectExactlyOneUpgrade(const ScratchFolder& folder, const std::vector<std::byte>& data,
                             const TwoRuns& runs, const std::string& what) {
  EXPECT_EQ(Upgrades(runs), 1) << what;
  EXPECT_TRUE(IsConverted(folder, data)) << what;
}

TEST(TwoRunsAtOnce, NeitherLosesDataNorConvertsTwice) {
  ExpectOfEveryRound(RandomBytes(1380, 32), ExpectNeitherLosesDataNorConvertsTwice);
}

TEST(TwoRunsAtOnce, ExactlyOneUpgrades) {
  ExpectOfEveryRound(RandomBytes(1380, 35), ExpectExactlyOneUpgrade);
}

}  // namespace
}  // namespace quorvane::testing

namespace quorvane::testing {
namespace {

// Two checks of one folder at once, as two hosts that reach one shared folder make them: each
// holds the data file for a moment only, and neither takes the other for a program that has it
// in use.
TEST(TwoRunsAtOnce, TwoChecksAreEachReady) {
  const std::vector<std::byte> data = RandomBytes(1380, 63);
  RunOptions options;
  options.arguments = {"--check"};
  for (int round = 0; round < 40; ++round) {
    ScratchFolder folder;
    folder.Write("QUORVANE.CHP", data);
    RunResult second;
    std::thread other([&] { second = RunUtility(folder.Path(), options); });
    const RunResult first = RunUtility(folder.Path(), options);
    other.join();
    EXPECT_EQ(first.output, "ready: QUORVANE.CHP would be upgraded to version 1.4.\n") << round;
    EXPECT_EQ(second.output, "ready: QUORVANE.CHP would be upgraded to version 1.4.\n") << round;
  }
}

}  // namespace
}  // namespace quorvane::testing
