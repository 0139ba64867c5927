/*
 * Pins how ReadCommandLine turns the words after the program name into a Command: an action, the
 * folders, the log file and, for a rejection, its message. One table of word lists carries most of
 * the rules, and its rows do not affect one another. The tests after it check that the command
 * points into the caller's own words, that a long rejected word is shortened, that the usage text
 * keeps to its width and names the options, and that a word becomes a Text of limited length.
 */
#include "upgrade/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printed_command.h"

namespace quorvane {
namespace {

using testing::Printed;

// One row: the words given and the command expected of them. The error is compared for every
// action, the folders and the log only for kUpgrade and kCheck.
struct CommandLineCase {
  std::vector<const char*> words;
  CommandAction action;
  std::vector<std::string> folders;  // for kUpgrade and kCheck
  std::string error;                 // for kReject
  // Null where no log is expected; the default lets such rows leave it out.
  const char* log = nullptr;
};

// Copies the words into strings so that they compare by content; const char* elements would
// compare by address.
std::vector<std::string> FoldersOf(const Command& command) {
  std::vector<std::string> folders;
  for (const char* folder : command.folders) folders.emplace_back(folder);
  return folders;
}

TEST(CommandLine, EachWordListMakesItsCommand) {
  using enum CommandAction;
  // After a single dash the first letter decides: -hx shows the usage, while -xh is rejected with
  // only -x quoted. Long options must match whole and in their case, so --che and --CHECK are
  // unknown.
  const std::vector<CommandLineCase> cases = {
      {{}, kUpgrade, {}, ""},
      {{"/srv/quorvane"}, kUpgrade, {"/srv/quorvane"}, ""},
      {{"-"}, kUpgrade, {"-"}, ""},
      {{""}, kUpgrade, {""}, ""},
      {{"--check"}, kCheck, {}, ""},
      {{"--check", "site"}, kCheck, {"site"}, ""},
      {{"site", "--check"}, kCheck, {"site"}, ""},
      {{"--check", "--check"}, kCheck, {}, ""},
      {{"--", "--check"}, kUpgrade, {"--check"}, ""},
      {{"--check", "--", "-h"}, kCheck, {"-h"}, ""},
      {{"--", "/?"}, kUpgrade, {"/?"}, ""},
      {{"--", "--"}, kUpgrade, {"--"}, ""},
      // Several folders, in the order given, wherever the options stand.
      {{"a", "b"}, kUpgrade, {"a", "b"}, ""},
      {{"a", "--check", "b", "c"}, kCheck, {"a", "b", "c"}, ""},
      {{"a", "--", "b", "--check"}, kUpgrade, {"a", "b", "--check"}, ""},
      {{".", "."}, kUpgrade, {".", "."}, ""},
      // --log takes the next word, or what follows its "=", whatever it looks like.
      {{"--log", "run.log", "a"}, kUpgrade, {"a"}, "", "run.log"},
      {{"a", "--log=run.log", "--check", "b"}, kCheck, {"a", "b"}, "", "run.log"},
      {{"--log", "--check", "a"}, kUpgrade, {"a"}, "", "--check"},
      {{"--", "--log", "x"}, kUpgrade, {"--log", "x"}, ""},
      {{"--log", "one", "--log", "two"}, kUpgrade, {}, "", "two"},
      {{"--help"}, kShowUsage, {}, ""},
      {{"-h"}, kShowUsage, {}, ""},
      {{"/?"}, kShowUsage, {}, ""},
      {{"-hx"}, kShowUsage, {}, ""},
      {{"--version"}, kShowVersion, {}, ""},
      // The first option that decides wins.
      {{"--help", "--version"}, kShowUsage, {}, ""},
      {{"--version", "--bogus"}, kShowVersion, {}, ""},
      {{"--check", "a", "b", "--help"}, kShowUsage, {}, ""},
      {{"--bogus", "--help"}, kReject, {}, "unknown option '--bogus'"},
      {{"-x"}, kReject, {}, "unknown option '-x'"},
      {{"-xh"}, kReject, {}, "unknown option '-x'"},
      {{"-c"}, kReject, {}, "unknown option '-c'"},
      {{"--che"}, kReject, {}, "unknown option '--che'"},
      {{"--CHECK"}, kReject, {}, "unknown option '--CHECK'"},
      {{"--bogus=1"}, kReject, {}, "unknown option '--bogus=1'"},
      {{"--=1"}, kReject, {}, "unknown option '--=1'"},
      {{"--logs"}, kReject, {}, "unknown option '--logs'"},
      {{"--check=yes"}, kReject, {}, "option '--check' takes no value"},
      {{"--version=2"}, kReject, {}, "option '--version' takes no value"},
      {{"--help="}, kReject, {}, "option '--help' takes no value"},
      {{"a", "--log"}, kReject, {}, "option '--log' needs a FILE"},
      {{"--log=", "a"}, kReject, {}, "option '--log' needs a FILE"},
      {{"--log", "", "a"}, kReject, {}, "option '--log' needs a FILE"},
  };
  for (const CommandLineCase& c : cases) {
    const Command command = ReadCommandLine(c.words);
    EXPECT_EQ(command.action, c.action) << Printed(c.words);
    if (c.action == kUpgrade || c.action == kCheck) {
      EXPECT_EQ(FoldersOf(command), c.folders) << Printed(c.words);
      // Count() is checked apart from the iteration in FoldersOf: both must leave out the options
      // and the file that --log takes.
      EXPECT_EQ(command.folders.Count(), c.folders.size()) << Printed(c.words);
      // A failed EXPECT does not stop the test, so the log's text is compared only when both sides
      // have one.
      EXPECT_EQ(command.log == nullptr, c.log == nullptr) << Printed(c.words);
      if (command.log != nullptr && c.log != nullptr) {
        EXPECT_STREQ(command.log, c.log) << Printed(c.words);
      }
    }
    EXPECT_EQ(command.error.View().View(), c.error) << Printed(c.words);
  }
}

TEST(CommandLine, FoldersAndTheLogAreTheWordsThemselvesNotCopies) {
  const std::vector<const char*> words = {"--check", "--log", "x.log", "--", "-v", "w"};
  const Command command = ReadCommandLine(words);
  // Both sides are const char*, so this compares addresses. The caller's words must therefore
  // outlive the command.
  EXPECT_EQ(command.log, words[2]);
  // The word at index 3 is --, which is why -v counts as a folder here and not as an unknown
  // option.
  EXPECT_EQ(*command.folders.begin(), words[4]);
  EXPECT_EQ(*++command.folders.begin(), words[5]);
}

TEST(CommandLine, ARejectionShortensTheWordItQuotesSoThatTheLineFitsWhole) {
  // 505 characters, with an end unlike the filler, so that the checks below can tell that the word
  // lost its middle and kept both ends.
  const std::string long_option = "--" + std::string(500, 'x') + "END";
  const std::vector<const char*> words = {long_option.c_str()};
  const Command command = ReadCommandLine(words);
  EXPECT_EQ(command.action, CommandAction::kReject);
  const std::string error(command.error.View().View());
  // The limit is met exactly: shortening takes out no more than it must.
  EXPECT_EQ(error.size(), kMostRejectionLength);
  EXPECT_EQ(error.rfind("unknown option '--xxx", 0), 0u) << error;
  EXPECT_NE(error.find("x...x"), std::string::npos) << error;
  EXPECT_TRUE(error.ends_with("xxxEND'")) << error;
}

TEST(CommandLine, TheUsageNamesEveryOptionAndTheFolder) {
  std::string usage;
  for (const Text line : UsageLines(kProgramName)) {
    EXPECT_LE(line.Length(), 80) << line.View();
    EXPECT_EQ(line.View().find_first_of("\r\n"), std::string::npos) << line.View();
    usage.append(line.View()).append("\n");
  }
  // The line break before -- ties it to the start of a line; a bare -- would already be found in
  // --check.
  for (const char* named :
       {"--check", "--log FILE", "-h,", "--help", "/?", "--version", "\n  -- ", "FOLDER..."}) {
    EXPECT_NE(usage.find(named), std::string::npos) << named;
  }
  // A search by rfind from position 0 can match only at the start, so 0 means that the usage
  // begins with this line.
  EXPECT_EQ(usage.rfind("Usage: quorvane-upgrade [--check] [--log FILE] [FOLDER...]\n", 0), 0u)
      << usage;
}

TEST(CommandLine, AWordBecomesATextOfItsOwnLength) {
  EXPECT_EQ(WordText("site").View(), "site");
  EXPECT_TRUE(WordText("").Empty());
  const std::string huge(70000, 'a');
  // The length has 16 bits: 70000 is capped at 65535, where a plain conversion would wrap round to
  // 4464.
  EXPECT_EQ(WordText(huge.c_str()).Length(), 65535);
}

}  // namespace
}  // namespace quorvane
