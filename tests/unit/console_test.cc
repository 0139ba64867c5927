#include "services/console.h"

#include <gtest/gtest.h>

#include "fake_host.h"

namespace quorvane {
namespace {

using testing::FakeHost;
using testing::HostCall;

class ConsoleTest : public ::testing::Test {
 protected:
  FakeHost host;
  ErrorCode error_code;
  Console console{host, error_code};
};

TEST_F(ConsoleTest, SetColourBuildsThePcTextAttribute) {
  EXPECT_EQ(console.TextAttribute(), 0x07);
  console.SetColour(7, 0);
  EXPECT_EQ(console.TextAttribute(), 0x07);
  console.SetColour(23, 9);  // colour 7 blinking on background 1
  EXPECT_EQ(console.TextAttribute(), 0x97);
  console.SetColour(2, 4);  // the blink bit goes with the foreground, the background stays its own
  EXPECT_EQ(console.TextAttribute(), 0x42);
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
  console.PrintText(Text("\0\xff", 2));
  EXPECT_EQ(host.output, std::string("Renaming X\r\n\r\n\0\xff", 16));
}

TEST_F(ConsoleTest, ALineGoesOutInOneWriteWhereItFits) {
  console.PrintLine("Updating QUORVANE.CHP v1.2 to v1.4");
  EXPECT_EQ(host.CallCount(HostCall::kWriteFile), 1);
  const std::string longest(TextBuilder::kCapacity - 2, 'x');
  console.PrintLine(Text(longest.data(), static_cast<std::uint16_t>(longest.size())));
  EXPECT_EQ(host.CallCount(HostCall::kWriteFile), 2);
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
  host.FailCall(HostCall::kWriteFile, 2, {kDosGeneralFailure, 5});
  console.PrintLine("x");
  EXPECT_EQ(error_code.Value(), kDosAccessDenied);
  // The console never clears the code on its own.
  console.PrintLine("fine");
  EXPECT_EQ(error_code.Value(), kDosAccessDenied);
}

TEST_F(ConsoleTest, EndRunEndsTheProcessWithTheStatus) {
  EXPECT_EXIT(console.EndRun(ExitStatus::kSuccess), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(console.EndRun(ExitStatus::kFailure), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace quorvane
