// What a person sees in a real terminal: tmux runs the utility in a pane of 80 by 24.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "e2e_support.h"

namespace quorvane::testing {
namespace {

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("tmux")) GTEST_SKIP() << "tmux is not installed";
    socket_ = "quorvane-test-" + std::to_string(::getpid());
  }
  void TearDown() override { RunCommand({"tmux", "-L", socket_, "kill-server"}); }

  // Starts `shell_command` in a new pane whose working folder is `folder`.
  void Start(const std::string& folder, const std::string& shell_command) {
    const RunResult started =
        RunCommand({"tmux", "-L", socket_, "-f", "/dev/null", "new-session", "-d", "-x", "80", "-y",
                    "24", "-c", folder, "env", "ASAN_OPTIONS=detect_leaks=0", "TERM=screen", "sh",
                    "-c", shell_command + "; sleep 60"});
    ASSERT_EQ(started.exit_status, 0);
  }

  // The pane's lines; with `colours`, each with the SGR sequences that tmux shows for it.
  std::vector<std::string> Screen(bool colours = false) {
    std::vector<std::string> command = {"tmux", "-L", socket_, "capture-pane", "-p"};
    if (colours) command.push_back("-e");
    std::istringstream text(RunCommand(command).output);
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    lines.resize(24);
    return lines;
  }

  // Waits until `done` holds, for ten seconds at most.
  template <typename Done>
  bool WaitFor(Done done) {
    for (int tries = 0; tries < 100; ++tries) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  std::string utility_ = UtilityCommand().front();
  std::string socket_;
};

// Text left on the screen before the run, which the run must clear away.
constexpr char kEarlierText[] = "for i in 1 2 3 4 5; do echo earlier text $i; done";

TEST_F(Terminal, TheScreenHoldsOnlyTheTranscriptFromTheTopLeft) {
  ScratchFolder folder;
  folder.Write("QUORVANE.CHP", RandomBytes(1380, 41));
  Start(folder.Path(), std::string(kEarlierText) + "; " + utility_);
  ASSERT_TRUE(WaitFor([&] { return Screen()[6] == kComplete; })) << Screen()[0];
  std::vector<std::string> expected = Lines(kSuccessTranscript);
  expected.resize(24);
  EXPECT_EQ(Screen(), expected);
}

// Several folders: the screen is cleared once, before the first, and every transcript stays.
TEST_F(Terminal, SeveralUpgradesClearTheScreenOnceAndEachTranscriptFollowsTheLast) {
  ScratchFolder first;
  ScratchFolder second;
  first.Write("QUORVANE.CHP", RandomBytes(1380, 45));
  second.Write("QUORVANE.CHP", RandomBytes(1380, 46));
  Start(first.Path(), std::string(kEarlierText) + "; " + utility_ + " . " + second.Path());
  ASSERT_TRUE(WaitFor([&] { return Screen()[15] == kComplete; })) << Screen()[0];
  std::vector<std::string> expected = {"folder: ."};
  for (const std::string& line : Lines(kSuccessTranscript)) expected.push_back(line);
  expected.push_back("folder: " + second.Path());
  for (const std::string& line : Lines(kSuccessTranscript)) expected.push_back(line);
  expected.resize(24);
  EXPECT_EQ(Screen(), expected);
}

TEST_F(Terminal, TheTranscriptShowsInTheTextAttributeAndThePromptGetsItsColoursBack) {
  ScratchFolder folder;
  folder.Write("QUORVANE.CHP", RandomBytes(1380, 43));
  Start(folder.Path(), utility_ + "; echo AFTER");
  ASSERT_TRUE(WaitFor([&] { return Screen()[7] == "AFTER"; })) << Screen()[7];
  const std::vector<std::string> screen = Screen(true);
  // Attribute 07h: light grey (SGR 37) on black (SGR 40); then the terminal's own colours.
  EXPECT_EQ(screen[0].rfind("\x1b[37m\x1b[40mQuorvane v1.2 to 1.4 update utility.", 0), 0u)
      << screen[0];
  EXPECT_EQ(screen[7], "\x1b[39m\x1b[49mAFTER");
}

TEST_F(Terminal, WithOutputRedirectedTheScreenIsBlankAndTheFileHoldsTheTranscript) {
  ScratchFolder folder;
  folder.Write("QUORVANE.CHP", RandomBytes(1380, 42));
  Start(folder.Path(),
        std::string(kEarlierText) + "; " + utility_ + " > transcript.txt; touch done");
  ASSERT_TRUE(WaitFor([&] { return folder.Contains("done"); }));
  EXPECT_EQ(Screen(), std::vector<std::string>(24));
  const std::vector<std::byte> transcript = folder.Read("transcript.txt");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(transcript.data()), transcript.size()),
            kSuccessTranscript);
}

// A user who stops the terminal (Ctrl-S, XOFF) while the folder is half done: the lines and the
// colours wait for the terminal, but a TERM still ends the process once the folder is whole.
TEST_F(Terminal, AStoppedTerminalKeepsNoRequestToEndTheProcessWaiting) {
  if (!HaveProgram("strace")) GTEST_SKIP() << "strace is not installed";
  ScratchFolder folder;
  const std::vector<std::byte> data = RandomBytes(1380, 44);
  folder.Write("QUORVANE.CHP", data);
  ScratchFolder notes;
  // The rename takes two seconds, long enough to stop the terminal after the line before it.
  Start(folder.Path(), "echo $$ > " + notes.PathOf("tracer.pid") +
                           "; exec strace -qq -o /dev/null -e "
                           "inject=renameat2:delay_exit=2000000 -- " +
                           utility_);
  ASSERT_TRUE(WaitFor([&] { return Screen()[2] == "Renaming QUORVANE.CHP to QUORVANE.OLD"; }))
      << Screen()[2];
  RunCommand({"tmux", "-L", socket_, "send-keys", "C-s"});
  ASSERT_TRUE(WaitFor([&] { return IsConverted(folder, data); }));

  const std::vector<std::byte> tracer = notes.Read("tracer.pid");
  const std::string tracer_pid(reinterpret_cast<const char*>(tracer.data()), tracer.size() - 1);
  const RunResult children =
      RunCommand({"cat", "/proc/" + tracer_pid + "/task/" + tracer_pid + "/children"});
  const pid_t utility = static_cast<pid_t>(std::atoi(children.output.c_str()));
  ASSERT_GT(utility, 0) << children.output;
  ::kill(utility, SIGTERM);
  const bool ended = WaitFor([&] {
    const RunResult state = RunCommand({"cat", "/proc/" + std::to_string(utility) + "/stat"});
    return state.output.empty() || state.output.find(") Z ") != std::string::npos;
  });
  RunCommand({"tmux", "-L", socket_, "send-keys", "C-q"});
  EXPECT_TRUE(ended) << "the process did not end on TERM while its terminal was stopped";
  EXPECT_TRUE(IsConverted(folder, data));
}

// Unattended (cron, systemd, Ansible): none of the three streams is the terminal, though the
// run still has it as its controlling terminal. What is on that screen stays.
TEST_F(Terminal, WithEveryStreamRedirectedTheScreenIsLeftAlone) {
  ScratchFolder folder;
  folder.Write("QUORVANE.CHP", RandomBytes(1380, 44));
  Start(folder.Path(), std::string(kEarlierText) + "; " + utility_ +
                           " < /dev/null > transcript.txt 2> errors.txt; touch done");
  ASSERT_TRUE(WaitFor([&] { return folder.Contains("done"); }));
  std::vector<std::string> expected;
  for (int i = 1; i <= 5; ++i) expected.push_back("earlier text " + std::to_string(i));
  expected.resize(24);
  EXPECT_EQ(Screen(), expected);
  // Nor were its colours touched: the earlier text keeps the terminal's own.
  EXPECT_EQ(Screen(true)[0], "earlier text 1");
  const std::vector<std::byte> transcript = folder.Read("transcript.txt");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(transcript.data()), transcript.size()),
            kSuccessTranscript);
  EXPECT_TRUE(folder.Read("errors.txt").empty());
}

// One stream on the terminal is enough to show that a person is there.
TEST_F(Terminal, WithOnlyStandardErrorOnTheTerminalTheScreenIsStillCleared) {
  ScratchFolder folder;
  folder.Write("QUORVANE.CHP", RandomBytes(1380, 45));
  Start(folder.Path(),
        std::string(kEarlierText) + "; " + utility_ + " < /dev/null > transcript.txt; touch done");
  ASSERT_TRUE(WaitFor([&] { return folder.Contains("done"); }));
  EXPECT_EQ(Screen(), std::vector<std::string>(24));
}

}  // namespace
}  // namespace quorvane::testing
