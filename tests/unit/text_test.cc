/*
 * Checks how text is fitted into a builder of fixed capacity: a name is shortened in its middle, a
 * name gives way to the words after it, and a plain append is cut at its end. The tests append to
 * a builder and look at the text its view returns, so limits and sizes here count bytes, not
 * characters.
 */
#include "services/text.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvane {
namespace {

Text TextOf(const std::string& bytes) {
  // The cast keeps the low 16 bits, so a string of more than 65535 bytes would arrive with a wrong
  // length.
  return {bytes.data(), static_cast<std::uint16_t>(bytes.size())};
}

TEST(TextBuilder, ANameThatFitsStaysWholeAndALongerOneKeepsItsStartAndEnd) {
  struct Case {
    std::string name;
    std::size_t most;
    std::string expected;
  };
  // The dots count towards the limit and the end gets the odd byte: 11 leaves 8, four for each
  // side, while 4 leaves one, which goes to the end. The last name is written as two literals
  // because its hex escape would otherwise take the following b to f as digits.
  const Case cases[] = {
      {"QUORVANE.CHP", 12, "QUORVANE.CHP"},
      {"QUORVANE.CHP", 100, "QUORVANE.CHP"},
      {"/srv/quorvane/site", 11, "/srv...site"},
      {"abcdefghij", 9, "abc...hij"},
      {"abcdefghij", 4, "...j"},
      {"abcdefghij", 3, "..."},
      {"abcdefghij", 2, ".."},
      {"abcdefghij", 0, ""},
      // "é" is two bytes in UTF-8: a cut inside it moves to its edge, so the result is shorter.
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 6, "...\xC3\xA9"},
      {"a\xC3\xA9"
       "bcdef\xC3\xA9z",
       9, "a\xC3\xA9...\xC3\xA9z"},
  };
  for (const Case& c : cases) {
    TextBuilder built;
    built.Append("[").AppendName(TextOf(c.name), c.most).Append("]");
    EXPECT_EQ(built.View().View(), "[" + c.expected + "]") << c.name << " in " << c.most;
  }
}

TEST(TextBuilder, ANameGivesWaySoThatTheWordsAfterItFitWhole) {
  const std::string folder = "/srv/" + std::string(600, 'q') + "/site";
  const std::string reason = "': No such file or directory";
  TextBuilder line;
  line.Append("cannot enter folder '").AppendNameThen(TextOf(folder), TextOf(reason));
  const std::string text(line.View().View());
  // The words before the folder take 21 bytes and the reason 28; the 610 bytes of the folder
  // shrink to exactly what is left.
  EXPECT_EQ(text.size(), TextBuilder::kCapacity);
  EXPECT_EQ(text.rfind("cannot enter folder '/srv/qqq", 0), 0u) << text;
  EXPECT_NE(text.find("q...q"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("qqq/site" + reason)) << text;

  // Where everything fits, nothing is shortened.
  TextBuilder short_line;
  short_line.Append("cannot enter folder '").AppendNameThen("/srv/site", TextOf(reason));
  EXPECT_EQ(short_line.View().View(), "cannot enter folder '/srv/site" + reason);
}

TEST(TextBuilder, PlainAppendsStillCutWhatDoesNotFit) {
  const std::string long_text(300, 'x');
  TextBuilder built;
  built.Append(TextOf(long_text)).Append("end");
  // The x's alone fill the builder, so nothing of "end" may show.
  EXPECT_EQ(built.View().View(), long_text.substr(0, TextBuilder::kCapacity));
}

}  // namespace
}  // namespace quorvane
