/*
 * Drives Console against a FakeHost that records output and screen clears, counts calls and can
 * fail a chosen one. The tests cover the colour attribute, the bytes and the number of writes a
 * line takes, and two separate records of trouble: the noted error code, which keeps the first
 * failure, and the lost output, which leaves out a reader that went away. The last test puts the
 * console beside RecordFiles on one host, to show that a failed print leaves the file results
 * alone.
 */
#include "services/console.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_host.h"
#include "run_rig.h"

namespace quorvane {
namespace {

using testing::FakeHost;
using testing::HostCall;

// The members are built in this order: the console needs the host, and error_code refers into the
// console, so it shows later failures without being fetched again.
class ConsoleTest : public ::testing::Test {
 protected:
  FakeHost host;
  Console console{host};
  const ErrorCode& error_code = console.NotedError();
};

TEST_F(ConsoleTest, SetColourBuildsThePcTextAttribute) {
  EXPECT_EQ(console.TextAttribute(), 0x07);
  console.SetColour(7, 0);
  EXPECT_EQ(console.TextAttribute(), 0x07);
  // 23 is 16 + 7: the 16 sets the blink bit 0x80 and the 7 fills the low four bits. Background 9
  // keeps only its low three bits, 1, which gives 0x10; together 0x97.
  console.SetColour(23, 9);  // colour 7 blinking on background 1
  EXPECT_EQ(console.TextAttribute(), 0x97);
  console.SetColour(2, 4);  // the blink bit goes with the foreground, the background stays its own
  EXPECT_EQ(console.TextAttribute(), 0x42);
  // Negative numbers are masked like others: foreground 0x0F, background 0x70 and blink 0x80 make
  // 0xFF.
  console.SetColour(-1, -1);
  EXPECT_EQ(console.TextAttribute(), 0xFF);
}

TEST_F(ConsoleTest, ClearScreenHandsTheAttributeToTheScreen) {
  console.SetColour(14, 1);
  console.ClearScreen();
  EXPECT_EQ(host.screen_clears, std::vector<std::uint8_t>{0x1E});
  EXPECT_TRUE(host.output.empty());
}

TEST_F(ConsoleTest, PrintsBytesAsTheyAreWithCarriageReturnLineFeedEndings) {
  console.PrintText("Renaming ");
  console.PrintLine("X");
  console.PrintLine("");
  // The length is given because the text starts with a zero byte, where a C string would end. The
  // 16 bytes expected below are 9 + 3 + 2 + 2.
  console.PrintText(Text("\0\xff", 2));
  EXPECT_EQ(host.output, std::string("Renaming X\r\n\r\n\0\xff", 16));
}

TEST_F(ConsoleTest, ALineGoesOutInOneWriteWhereItFits) {
  console.PrintLine("Updating QUORVANE.CHP v1.2 to v1.4");
  EXPECT_EQ(host.CallCount(HostCall::kWriteFile), 1);
  // With its CR LF this line fills the builder's capacity exactly, the longest that still goes out
  // in one write.
  const std::string longest(TextBuilder::kCapacity - 2, 'x');
  console.PrintLine(Text(longest.data(), static_cast<std::uint16_t>(longest.size())));
  EXPECT_EQ(host.CallCount(HostCall::kWriteFile), 2);
  // No room is left for the CR LF, so this line takes two writes, from 2 to 4 in the count, and
  // still arrives whole.
  const std::string longer(TextBuilder::kCapacity, 'y');
  console.PrintLine(Text(longer.data(), static_cast<std::uint16_t>(longer.size())));
  EXPECT_EQ(host.CallCount(HostCall::kWriteFile), 4);
  EXPECT_EQ(host.output, "Updating QUORVANE.CHP v1.2 to v1.4\r\n" + longest + "\r\n" + longer + "\r\n");
}

TEST_F(ConsoleTest, AFailedWriteIsOnlyNotedAndTheFirstFailureStands) {
  host.FailCall(HostCall::kWriteFile, 1, {kDosAccessDenied, 32});
  console.PrintLine("lost");
  EXPECT_EQ(error_code.Value(), kDosAccessDenied);
  EXPECT_EQ(host.output, "");
  // Calls are numbered over the host's whole life, so 2 is the write of the next line.
  host.FailCall(HostCall::kWriteFile, 2, {kDosGeneralFailure, 5});
  console.PrintLine("x");
  EXPECT_EQ(error_code.Value(), kDosAccessDenied);
  // The console never clears the code on its own.
  console.PrintLine("fine");
  EXPECT_EQ(error_code.Value(), kDosAccessDenied);
}

TEST_F(ConsoleTest, InterfaceLinesEndAsTheHostEndsLinesAndTranscriptLinesWithCrLf) {
  // The ending changes under a living console, so it has to be taken from the host when the line
  // is printed, not when the console is made.
  for (const std::string line_end : {"\n", "\r\n"}) {
    host.output.clear();
    host.interface_line_end = line_end;
    console.PrintInterfaceLine("ready: QUORVANE.CHP would be upgraded to version 1.4.");
    console.PrintInterfaceLine("");
    console.PrintLine("File conversion complete...");
    EXPECT_EQ(host.output, "ready: QUORVANE.CHP would be upgraded to version 1.4." + line_end +
                               line_end + "File conversion complete...\r\n");
  }
}

TEST_F(ConsoleTest, OutputThatCouldNotBeWrittenIsLostUnlessItsReaderWentAway) {
  struct Case {
    const char* what;
    std::function<void(FakeHost&)> fail;
    bool lost;
    // Stays 0 where nothing counts as lost, even if a write failed.
    int cause;
  };
  // The cause decides, not the code: a reader that went away gives an error code and is no loss,
  // while a short write has code 0 and is one.
  const std::vector<Case> cases = {
      {"all written", [](FakeHost&) {}, false, 0},
      {"a failed write",
       [](FakeHost& fake) {
         fake.FailCall(HostCall::kWriteFile, 2, {5, 13});
       },
       true, 13},
      {"a short write: a full disk",
       [](FakeHost& fake) {
         fake.FailCall(HostCall::kWriteFile, 1, {0, testing::kFakeNoSpace});
       },
       true, testing::kFakeNoSpace},
      {"a reader that went away",
       [](FakeHost& fake) {
         fake.FailEveryCall(HostCall::kWriteFile, {kDosGeneralFailure, testing::kFakeReaderGone});
       },
       false, 0},
      {"kept lines that could not be written",
       [](FakeHost& fake) {
         fake.kept_output_failure = {0, testing::kFakeNoSpace};
       },
       true, testing::kFakeNoSpace},
      {"kept lines whose reader went away",
       [](FakeHost& fake) {
         fake.kept_output_failure = {kDosGeneralFailure, testing::kFakeReaderGone};
       },
       false, 0},
  };
  for (const Case& c : cases) {
    // Each case gets its own host, since call counts and planned failures stay with a host.
    FakeHost fake;
    Console checked(fake);
    c.fail(fake);
    // The lines go out before, during and after a hold, so that a failure in a direct write and
    // one in kept lines both have a chance to show.
    checked.PrintLine("one");
    checked.HoldInterruptions();
    checked.PrintLine("two");
    checked.ReleaseInterruptions();
    checked.PrintInterfaceLine("three");
    EXPECT_EQ(checked.OutputLost(), c.lost) << c.what;
    EXPECT_EQ(checked.OutputLostCause(), c.cause) << c.what;
  }
}

TEST_F(ConsoleTest, StandardErrorThatCouldNotBeWrittenLosesNoOutput) {
  // Every write fails here, yet OutputLost speaks of standard output alone.
  host.FailEveryCall(HostCall::kWriteFile, {kDosGeneralFailure, 5});
  console.PrintErrorLine("quorvane-upgrade: unknown option '-x'");
  EXPECT_FALSE(console.OutputLost());
}

TEST_F(ConsoleTest, EndRunEndsTheProcessWithTheStatus) {
  // EXPECT_EXIT runs its statement in a child process, so the test itself outlives each EndRun.
  EXPECT_EXIT(console.EndRun(ExitStatus::kSuccess), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(console.EndRun(ExitStatus::kFailure), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(console.EndRun(ExitStatus::kAlreadyDone), ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(console.EndRun(ExitStatus::kOutputLost), ::testing::ExitedWithCode(4), "");
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// As the program wires the services: a failed or short console write after a file call changes
// neither what the call returned nor the outcome the record files keep of it.
TEST(ConsoleWrites, AWriteBetweenAFileCallAndItsCheckLeavesTheFilesResult) {
  // The rig hands its error_code to the record files only; the console notes its failures in a
  // code of its own.
  testing::Rig rig;
  rig.host.entries["DATA"] = {};
  const HostError renamed = rig.files.RenameFile("DATA", "MOVED");
  // Planned after the rename and before its result is checked, so that the failed print falls
  // between the two.
  rig.host.FailCall(HostCall::kWriteFile, 1, {kDosGeneralFailure, 5});
  EXPECT_EQ(rig.console.PrintLine("Renamed.").code, kDosGeneralFailure);
  EXPECT_FALSE(renamed);
  EXPECT_EQ(rig.error_code.Value(), 0);

  // The first rename took DATA away, so this one fails with file not found.
  const HostError not_renamed = rig.files.RenameFile("DATA", "MOVED");
  // This is the host's second write. A code of 0 with a cause stands for a short write, which
  // PrintLine returns as kShortWrite.
  rig.host.FailCall(HostCall::kWriteFile, 2, {0, testing::kFakeNoSpace});
  EXPECT_EQ(rig.console.PrintLine("Not renamed.").code, kShortWrite);
  EXPECT_EQ(not_renamed.code, kDosFileNotFound);
  EXPECT_EQ(rig.error_code.Value(), kDosFileNotFound);
}

}  // namespace
}  // namespace quorvane
