// Symbolic links named like the data file or the backup: the run would rename the link, not the
// file, so it refuses before anything changes and says where the link points.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "e2e_support.h"

namespace quorvane::testing {
namespace {

constexpr char kCheck[] = "--check";

// One link to refuse, with the words expected for it. The advice depends on which name is the
// link: for the data file, where to run the upgrade instead; for the backup, to get rid of the
// link.
struct LinkCase {
  std::string what;
  std::string link_name;
  // Expected in the message exactly as stored in the link, not resolved.
  std::string target;  // relative to the folder, or absolute
  // True for the backup cases, so that the link is the only thing that stands in the upgrade's
  // way.
  bool data_file_beside = false;
  std::string second_line;
};

TEST(Links, ALinkNamedLikeTheDataFileOrTheBackupIsRefusedBeforeAnyChange) {
  const ScratchFolder elsewhere;
  const std::vector<std::byte> data = RandomBytes(1380, 71);
  elsewhere.Write("QUORVANE.CHP", data);
  const std::string real_file = elsewhere.PathOf("QUORVANE.CHP");
  const LinkCase cases[] = {
      {"the data file a link to a file elsewhere", "QUORVANE.CHP", real_file, false,
       "Run the upgrade in the folder that holds the data file itself."},
      {"the data file a link in lower case", "quorvane.chp", real_file, false,
       "Run the upgrade in the folder that holds the data file itself."},
      {"the data file a link that leads nowhere", "QUORVANE.CHP", "gone/QUORVANE.CHP", false,
       "Run the upgrade in the folder that holds the data file itself."},
      {"the backup a link to a file", "QUORVANE.OLD", real_file, true,
       "Remove or Rename the link and try again..."},
      {"the backup a link that leads nowhere", "Quorvane.Old", "nowhere", true,
       "Remove or Rename the link and try again..."},
  };
  for (const LinkCase& c : cases) {
    ScratchFolder folder;
    if (c.data_file_beside) folder.Write("QUORVANE.CHP", data);
    ASSERT_EQ(::symlink(c.target.c_str(), folder.PathOf(c.link_name).c_str()), 0) << c.what;
    const auto before = folder.Snapshot();
    const std::string reason = c.link_name + " is a symbolic link to " + c.target + ".";

    const RunResult run = RunUtility(folder.Path());
    EXPECT_EQ(run.output,
              std::string(kBanner) + reason + "\r\n" + c.second_line + "\r\nProgram Aborted...\r\n")
        << c.what;
    EXPECT_EQ(run.exit_status, 1) << c.what;
    EXPECT_EQ(folder.Snapshot(), before) << c.what;
    EXPECT_EQ(elsewhere.Read("QUORVANE.CHP"), data) << c.what;

    RunOptions check;
    check.arguments = {kCheck};
    const RunResult checked = RunUtility(folder.Path(), check);
    EXPECT_NE(checked.output.find("not ready: link: " + reason), std::string::npos)
        << c.what << "\n"
        << checked.output;
    for (const std::string& line : Lines(checked.output)) {
      EXPECT_EQ(line.rfind("ready: ", 0), std::string::npos) << c.what << "\n" << checked.output;
    }
    EXPECT_EQ(checked.exit_status, 1) << c.what;
    EXPECT_EQ(folder.Snapshot(), before) << c.what;
  }
  EXPECT_FALSE(elsewhere.Contains("QUORVANE.OLD"));
}

// Alone, a link named like the backup looks like what an interrupted upgrade leaves; renamed to
// the data file's name as such a backup would be, it would make the data file a link. A check
// names it as a link; the upgrade finds no data file, as always.
TEST(Links, ALinkNamedLikeTheBackupWithNoDataFileIsNamedAsALink) {
  const ScratchFolder elsewhere;
  elsewhere.Write("QUORVANE.CHP", RandomBytes(1380, 72));
  for (const std::string& target : {elsewhere.PathOf("QUORVANE.CHP"), std::string("nowhere")}) {
    ScratchFolder folder;
    ASSERT_EQ(::symlink(target.c_str(), folder.PathOf("QUORVANE.OLD").c_str()), 0) << target;
    const auto before = folder.Snapshot();
    RunOptions check;
    check.arguments = {kCheck};
    const RunResult checked = RunUtility(folder.Path(), check);
    EXPECT_EQ(checked.output,
              "not ready: no-data-file: QUORVANE.CHP file not found.\n"
              "not ready: link: QUORVANE.OLD is a symbolic link to " +
                  target + ".\n")
        << target;
    EXPECT_EQ(checked.exit_status, 1) << target;
    const RunResult run = RunUtility(folder.Path());
    EXPECT_EQ(run.output, kMissingFileTranscript) << target;
    EXPECT_EQ(run.exit_status, 0) << target;
    EXPECT_EQ(folder.Snapshot(), before) << target;
  }
}

// However long the target, the line keeps its start, its end and its full stop.
TEST(Links, ALongTargetIsShortenedInTheMiddleAndTheLineKeepsItsEnd) {
  ScratchFolder folder;
  const std::string target = "/srv/" + std::string(400, 'd') + "/QUORVANE.CHP";
  ASSERT_EQ(::symlink(target.c_str(), folder.PathOf("QUORVANE.CHP").c_str()), 0);
  for (const bool checking : {false, true}) {
    RunOptions options;
    if (checking) options.arguments = {kCheck};
    const RunResult run = RunUtility(folder.Path(), options);
    EXPECT_EQ(run.exit_status, 1);
    const std::string start = std::string(checking ? "not ready: link: " : "") +
                              "QUORVANE.CHP is a symbolic link to /srv/ddd";
    const std::size_t at = run.output.find(start);
    ASSERT_NE(at, std::string::npos) << run.output;
    const std::size_t end = run.output.find_first_of("\r\n", at);
    const std::string line = run.output.substr(at, end - at);
    EXPECT_LE(line.size(), 256u) << line;
    EXPECT_NE(line.find("d...d"), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with("dd/QUORVANE.CHP.")) << line;
  }
}

}  // namespace
}  // namespace quorvane::testing
