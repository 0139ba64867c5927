// Standard output that cannot be written (a full disk under the log): the work is done as ever,
// and the run says on standard error that its messages are lost, with status 4 where it would
// have succeeded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "e2e_support.h"

namespace quorvane::testing {
namespace {

constexpr char kLost[] = "quorvane-upgrade: could not write the messages to standard output: ";

// At namespace scope, so the lambdas in the case table can use it without capturing anything.
const std::vector<std::byte> kData = RandomBytes(1380, 81);

// One command run against a full standard output. prepare fills the folder before the run and
// folder_after judges it afterwards, so a lost message can be told from lost work.
struct LostCase {
  std::string what;
  std::function<void(const ScratchFolder&)> prepare;
  std::vector<std::string> arguments;
  // Only a status that would have been 0 turns into 4; the failures 1 and 2 and the finished
  // upgrade's 3 stay, since they tell the caller more.
  int exit_status;
  std::function<bool(const ScratchFolder&)> folder_after;
};

// Fits the cases that only report something: the data file must be there untouched, with no backup
// made.
bool HoldsOnlyTheData(const ScratchFolder& folder) { return IsUnchanged(folder, kData); }

TEST(LostOutput, AFullStandardOutputIsSaidOnStandardErrorAndSuccessBecomesStatus4) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
  const auto write_data = [](const ScratchFolder& folder) { folder.Write("QUORVANE.CHP", kData); };
  const std::vector<LostCase> cases = {
      {"an upgrade",
       write_data,
       {},
       4,
       [](const ScratchFolder& folder) { return IsConverted(folder, kData); }},
      {"no data file: the missing-file transcript",
       [](const auto&) {},
       {},
       4,
       [](const ScratchFolder& folder) { return folder.Snapshot().empty(); }},
      {"a refusal keeps its status",
       [&](const ScratchFolder& folder) {
         write_data(folder);
         // A second file whose name differs only in case makes the upgrade refuse. Both must still
         // be there afterwards, so the scratch folder has to tell upper case from lower.
         folder.Write("quorvane.chp", kData);
       },
       {},
       1,
       [](const ScratchFolder& folder) { return folder.Snapshot().size() == 2; }},
      {"--check of a ready folder", write_data, {"--check"}, 4, HoldsOnlyTheData},
      {"--check of a folder that is not ready",
       [](const auto&) {},
       {"--check"},
       1,
       [](const ScratchFolder& folder) { return folder.Snapshot().empty(); }},
      {"--check of a finished upgrade keeps its status",
       [](const ScratchFolder& folder) {
         folder.Write("QUORVANE.OLD", kData);
         // The original bytes as backup beside their converted form are what a finished upgrade
         // leaves, and --check answers that with 3.
         folder.Write("QUORVANE.CHP", Converted(kData, 1234));
       },
       {"--check"},
       3,
       [](const ScratchFolder& folder) { return folder.Snapshot().size() == 2; }},
      {"--version", write_data, {"--version"}, 4, HoldsOnlyTheData},
      {"--help", write_data, {"--help"}, 4, HoldsOnlyTheData},
      {"a command-line error keeps its status and says nothing more",
       write_data,
       {"--bogus"},
       2,
       HoldsOnlyTheData},
  };
  for (const LostCase& c : cases) {
    ScratchFolder folder;
    c.prepare(folder);
    RunOptions options;
    options.arguments = c.arguments;
    // /dev/full can be opened like any file, but each write to it fails with ENOSPC, so the loss
    // only shows when the messages are written.
    options.output_file = "/dev/full";
    options.error_output_captured = true;
    const RunResult run = RunUtility(folder.Path(), options);
    EXPECT_EQ(run.exit_status, c.exit_status) << c.what << "\n" << run.error_output;
    EXPECT_TRUE(c.folder_after(folder)) << c.what;
    const std::vector<std::string> lines = InterfaceLines(run.error_output);
    // Fatal, because the first line is read by its index further down.
    ASSERT_FALSE(lines.empty()) << c.what;
    if (c.exit_status == 2) {
      // The command-line error went to standard error, and standard output had nothing to lose.
      EXPECT_EQ(run.error_output.find(kLost), std::string::npos) << c.what;
      continue;
    }
    // The loss is reported once, however many messages were lost, and no other line may join it.
    ASSERT_EQ(lines.size(), 1u) << c.what << "\n" << run.error_output;
    EXPECT_EQ(lines[0].rfind(kLost, 0), 0u) << c.what << "\n" << run.error_output;
    // The check above would also accept the bare prefix; a longer line shows that a reason comes
    // after it.
    EXPECT_GT(lines[0].size(), std::string(kLost).size()) << "the system's words follow";
  }
}

TEST(LostOutput, TheSystemsWordsSayWhy) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
  // The next test compares the reason word for word, which only works with this system's own error
  // texts.
  if (UtilityCommand().back().ends_with(".exe")) GTEST_SKIP() << "Windows has words of its own";
  ScratchFolder folder;
  folder.Write("QUORVANE.CHP", kData);
  RunOptions options;
  options.output_file = "/dev/full";
  options.error_output_captured = true;
  const RunResult run = RunUtility(folder.Path(), options);
  // Compares the whole of standard error, so the ENOSPC text must follow the prefix directly and
  // nothing may come after its line end.
  EXPECT_EQ(run.error_output, std::string(kLost) + "No space left on device\n");
  EXPECT_EQ(run.exit_status, 4);
}

}  // namespace
}  // namespace quorvane::testing
