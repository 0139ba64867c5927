// Names that the utility prints (where a link points, the words of its command line) with
// control bytes in them: each line stays one line, no control byte reaches the terminal, and no
// line of a check can be made to start as another answer does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "e2e_support.h"

namespace quorvane::testing {
namespace {

// Each case runs twice on one folder, first with --check and then as an upgrade. Both outputs are
// compared whole, so a single raw control byte from the link's target fails the case.
TEST(ShownNames, ALinkTargetIsShownWithItsControlBytesEscaped) {
  struct Case {
    std::string link_name;
    std::string target;
    // False where the link itself takes the name QUORVANE.CHP: a file already written there would
    // make symlink fail with EEXIST.
    bool data_file_beside;
    std::string shown;  // the reason as it must be printed
    std::string advice;
  };
  // In the first target the newline would put "done: ..." at the start of a line; it must come out
  // as a backslash and an n, and the escape byte as the four characters \x1b, which leaves "[2J"
  // as plain text.
  const Case cases[] = {
      {"QUORVANE.CHP", "x\ndone: QUORVANE.CHP is upgraded\x1b[2J", false,
       "QUORVANE.CHP is a symbolic link to x\\ndone: QUORVANE.CHP is upgraded\\x1b[2J.",
       "Run the upgrade in the folder that holds the data file itself."},
      {"QUORVANE.OLD", "a\nready: QUORVANE.CHP\t\x1b]0;title\x07", true,
       "QUORVANE.OLD is a symbolic link to a\\nready: QUORVANE.CHP\\t\\x1b]0;title\\x07.",
       "Remove or Rename the link and try again..."},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    const std::vector<std::byte> data = RandomBytes(1380, 81);
    if (c.data_file_beside) folder.Write("QUORVANE.CHP", data);
    // The target need not exist, since symlink stores its text unchecked.
    ASSERT_EQ(::symlink(c.target.c_str(), folder.PathOf(c.link_name).c_str()), 0) << c.link_name;
    // Taken once the link is in place, so the comparison at the end covers both runs.
    const auto before = folder.Snapshot();

    RunOptions check;
    check.arguments = {"--check"};
    const RunResult checked = RunUtility(folder.Path(), check);
    EXPECT_EQ(checked.output, "not ready: link: " + c.shown + "\n") << c.link_name;
    EXPECT_EQ(checked.exit_status, 1) << c.link_name;

    const RunResult run = RunUtility(folder.Path());
    EXPECT_EQ(run.output, std::string(kBanner) + c.shown + "\r\n" + c.advice +
                              "\r\nProgram Aborted...\r\n")
        << c.link_name;
    EXPECT_EQ(run.exit_status, 1) << c.link_name;
    EXPECT_EQ(folder.Snapshot(), before) << c.link_name;
  }
}

TEST(ShownNames, TheWordsOfTheCommandLineAreShownWithTheirControlBytesEscaped) {
  ScratchFolder folder;
  // Never created, so entering it fails with ENOENT.
  const std::string missing = folder.Path() + "/no\nsuch\x1b[31m";
  struct Case {
    std::vector<std::string> words;
    std::string first_line;
  };
  // Newline has a short escape, but carriage return is expected as \x0d.
  const Case cases[] = {
      {{missing},
       "quorvane-upgrade: cannot enter folder '" + folder.Path() +
           "/no\\nsuch\\x1b[31m': No such file or directory"},
      {{"--check", missing},
       "quorvane-upgrade: cannot enter folder '" + folder.Path() +
           "/no\\nsuch\\x1b[31m': No such file or directory"},
      {{"--\x1b[2J\nx"}, "quorvane-upgrade: unknown option '--\\x1b[2J\\nx'"},
      {{".", "one\r"},
       "quorvane-upgrade: cannot enter folder 'one\\x0d': No such file or directory"},
      {{"--log", "no\x1b/log", "."},
       "quorvane-upgrade: cannot open the log 'no\\x1b/log': No such file or directory"},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.arguments = c.words;
    options.error_output_captured = true;
    const RunResult run = RunUtility(folder.Path(), options);
    // The whole of standard error is compared: a raw newline in a word would add a line.
    EXPECT_EQ(run.error_output, c.first_line + "\nTry 'quorvane-upgrade --help'.\n")
        << c.first_line;
    EXPECT_EQ(run.output, "") << c.first_line;
    // Status 2 sets these errors apart from a refused folder, which gives 1.
    EXPECT_EQ(run.exit_status, 2) << c.first_line;
  }
}

}  // namespace
}  // namespace quorvane::testing
