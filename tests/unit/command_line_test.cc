#include "upgrade/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printed_command.h"

namespace quorvane {
namespace {

using testing::Printed;

struct CommandLineCase {
  std::vector<const char*> words;
  CommandAction action;
  const char* folder;  // for kUpgrade and kCheck
  std::string error;   // for kReject
};

TEST(CommandLine, EachWordListMakesItsCommand) {
  using enum CommandAction;
  const std::vector<CommandLineCase> cases = {
      {{}, kUpgrade, nullptr, ""},
      {{"/srv/quorvane"}, kUpgrade, "/srv/quorvane", ""},
      {{"-"}, kUpgrade, "-", ""},
      {{""}, kUpgrade, "", ""},
      {{"--check"}, kCheck, nullptr, ""},
      {{"--check", "site"}, kCheck, "site", ""},
      {{"site", "--check"}, kCheck, "site", ""},
      {{"--check", "--check"}, kCheck, nullptr, ""},
      {{"--", "--check"}, kUpgrade, "--check", ""},
      {{"--check", "--", "-h"}, kCheck, "-h", ""},
      {{"--", "/?"}, kUpgrade, "/?", ""},
      {{"--", "--"}, kUpgrade, "--", ""},
      {{"--help"}, kShowUsage, nullptr, ""},
      {{"-h"}, kShowUsage, nullptr, ""},
      {{"/?"}, kShowUsage, nullptr, ""},
      {{"-hx"}, kShowUsage, nullptr, ""},
      {{"--version"}, kShowVersion, nullptr, ""},
      // The first option that decides wins; folders are counted only after every option.
      {{"--help", "--version"}, kShowUsage, nullptr, ""},
      {{"--version", "--bogus"}, kShowVersion, nullptr, ""},
      {{"--check", "a", "b", "--help"}, kShowUsage, nullptr, ""},
      {{"--bogus", "--help"}, kReject, nullptr, "unknown option '--bogus'"},
      {{"-x"}, kReject, nullptr, "unknown option '-x'"},
      {{"-xh"}, kReject, nullptr, "unknown option '-x'"},
      {{"-c"}, kReject, nullptr, "unknown option '-c'"},
      {{"--che"}, kReject, nullptr, "unknown option '--che'"},
      {{"--CHECK"}, kReject, nullptr, "unknown option '--CHECK'"},
      {{"--bogus=1"}, kReject, nullptr, "unknown option '--bogus=1'"},
      {{"--=1"}, kReject, nullptr, "unknown option '--=1'"},
      {{"--check=yes"}, kReject, nullptr, "option '--check' takes no value"},
      {{"--version=2"}, kReject, nullptr, "option '--version' takes no value"},
      {{"--help="}, kReject, nullptr, "option '--help' takes no value"},
      {{"a", "b"}, kReject, nullptr, "more than one folder: 'a' and 'b'"},
      {{"a", "--check", "b", "c"}, kReject, nullptr, "more than one folder: 'a' and 'b'"},
      {{"a", "--", "b"}, kReject, nullptr, "more than one folder: 'a' and 'b'"},
  };
  for (const CommandLineCase& c : cases) {
    const Command command = ReadCommandLine(c.words);
    EXPECT_EQ(command.action, c.action) << Printed(c.words);
    if (c.action == kUpgrade || c.action == kCheck) {
      EXPECT_EQ(command.folder == nullptr, c.folder == nullptr) << Printed(c.words);
      if (command.folder != nullptr && c.folder != nullptr) {
        EXPECT_STREQ(command.folder, c.folder) << Printed(c.words);
      }
    }
    EXPECT_EQ(command.error.View().View(), c.error) << Printed(c.words);
  }
}

TEST(CommandLine, AFolderIsTheWordItselfNotACopy) {
  const std::vector<const char*> words = {"--check", "--", "-v"};
  EXPECT_EQ(ReadCommandLine(words).folder, words[2]);
}

TEST(CommandLine, ARejectionShortensTheWordItQuotesSoThatTheLineFitsWhole) {
  const std::string long_option = "--" + std::string(500, 'x') + "END";
  const std::vector<const char*> words = {long_option.c_str()};
  const Command command = ReadCommandLine(words);
  EXPECT_EQ(command.action, CommandAction::kReject);
  const std::string error(command.error.View().View());
  EXPECT_EQ(error.size(), kMostRejectionLength);
  EXPECT_EQ(error.rfind("unknown option '--xxx", 0), 0u) << error;
  EXPECT_NE(error.find("x...x"), std::string::npos) << error;
  EXPECT_TRUE(error.ends_with("xxxEND'")) << error;

  const std::string first = std::string(300, 'a') + "/one";
  const std::string second = std::string(300, 'b') + "/two";
  const std::vector<const char*> folders = {first.c_str(), second.c_str()};
  const std::string two(ReadCommandLine(folders).error.View().View());
  EXPECT_LE(two.size(), kMostRejectionLength);
  EXPECT_EQ(two.rfind("more than one folder: 'aaa", 0), 0u) << two;
  EXPECT_NE(two.find("a/one' and 'bbb"), std::string::npos) << two;
  EXPECT_TRUE(two.ends_with("b/two'")) << two;
}

TEST(CommandLine, TheUsageNamesEveryOptionAndTheFolder) {
  std::string usage;
  for (const Text line : UsageLines(kProgramName)) {
    EXPECT_LE(line.Length(), 80) << line.View();
    EXPECT_EQ(line.View().find_first_of("\r\n"), std::string::npos) << line.View();
    usage.append(line.View()).append("\n");
  }
  for (const char* named : {"--check", "-h,", "--help", "/?", "--version", "\n  -- ", "FOLDER"}) {
    EXPECT_NE(usage.find(named), std::string::npos) << named;
  }
  EXPECT_EQ(usage.rfind("Usage: quorvane-upgrade [--check] [FOLDER]\n", 0), 0u) << usage;
}

TEST(CommandLine, AWordBecomesATextOfItsOwnLength) {
  EXPECT_EQ(WordText("site").View(), "site");
  EXPECT_TRUE(WordText("").Empty());
  const std::string huge(70000, 'a');
  EXPECT_EQ(WordText(huge.c_str()).Length(), 65535);
}

}  // namespace
}  // namespace quorvane
