// The parts every host shares: letter case, the wildcard matcher, the handle table and the
// kept output.
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string_view>

#include "host/handle_table.h"
#include "host/kept_output.h"
#include "host/letter_case.h"
#include "host/name_pattern.h"

namespace quorvane {
namespace {

// Two bytes 0x20 apart are not always one letter in two cases: '@' is 0x40 and the backquote 0x60,
// just as 'A' is 0x41 and 'a' 0x61, so the range has to be checked before a byte is folded. The
// last bytes of the two UTF-8 strings, 0xA9 and 0x89, are 0x20 apart as well.
TEST(SharedLetterCase, OnlyAsciiLettersMatchAcrossCase) {
  struct Case {
    std::string_view left;
    std::string_view right;
    bool equal;
  };
  const Case cases[] = {
      {"QUORVANE.CHP", "quorvane.chp", true},
      {"Quorvane.Old", "QUORVANE.OLD", true},
      {"QUORVANE.CHP", "QUORVANE.CH", false},
      {"", "", true},
      {"@[`{", "@[`{", true},
      // The bytes just before and after the letters are no letters of the other case.
      {"@", "`", false},
      {"[", "{", false},
      // "é" and "É" in UTF-8: not ASCII, so not folded.
      {"\xC3\xA9", "\xC3\x89", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualIgnoringCase(c.left, c.right), c.equal) << c.left << " / " << c.right;
  }
  EXPECT_EQ(UpperCase(L'q'), L'Q');
  EXPECT_EQ(UpperCase(L'\u00E9'), L'\u00E9');
}

// A pattern must use up the whole name: "A*B*C" fails on AXBXCX because an X is left after the C.
// A star may also have to take more than it did at first: in "*AB" against AAB an empty star lets
// A match, then B meets the second A, so the match must go back and give the star one A.
TEST(SharedNamePattern, QuestionMarkIsOneCharacterAndStarAnyRunWithoutRegardToCase) {
  struct Case {
    std::string_view pattern;
    std::string_view name;
    bool matches;
  };
  const Case cases[] = {
      {"QUORVANE.CHP", "quorvane.chp", true},
      {"*.CHP", "QUORVANE.CHP", true},
      {"*.CHP", "QUORVANE.OLD", false},
      {"QUORVANE.?HP", "QUORVANE.CHP", true},
      {"QUORVANE.?HP", "QUORVANE.HP", false},
      {"Q*E.C*", "QUORVANE.CHP", true},
      {"A*B*C", "AXBXC", true},
      {"A*B*C", "AXBXCX", false},
      {"*", "", true},
      {"?", "", false},
      {"", "A", false},
      {"**", "AB", true},
      {"*AB", "AAB", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
  }
  EXPECT_TRUE(MatchesPattern(std::wstring_view(L"*.chp"), std::wstring_view(L"QUORVANE.CHP")));
  // The question mark takes Q, then the dot meets V.
  EXPECT_FALSE(MatchesPattern(std::wstring_view(L"?.chp"), std::wstring_view(L"QV.CHP")));
}

using Table = HandleTable<int, 3>;

TEST(SharedHandleTable, AClosedHandleNeverNamesTheFileThatTookItsSlot) {
  Table table;
  HostHandle first = 0;
  ASSERT_TRUE(table.Add(10, first));
  table.Remove(first);
  HostHandle next = 0;
  ASSERT_TRUE(table.Add(20, next));
  // Were the handle the slot number alone, a caller still holding the first one would read 20
  // through it.
  EXPECT_NE(next, first);
  EXPECT_EQ(table.Find(first), nullptr);
  ASSERT_NE(table.Find(next), nullptr);
  EXPECT_EQ(*table.Find(next), 20);
  // Removing the closed handle again leaves the file that took its slot alone.
  table.Remove(first);
  ASSERT_NE(table.Find(next), nullptr);
  EXPECT_EQ(*table.Find(next), 20);
}

TEST(SharedHandleTable, HandlesStayAboveTheSmallNumbersAndApartThroughEveryTaking) {
  Table table;
  // This entry holds one of the three slots throughout, so the adds and removes of the loop must
  // leave it alone.
  HostHandle kept = 0;
  ASSERT_TRUE(table.Add(1, kept));
  std::set<HostHandle> given;
  // More takings than the handle has room to count: the count starts again, never at 0.
  for (int taking = 0; taking < 3000; ++taking) {
    HostHandle handle = 0;
    ASSERT_TRUE(table.Add(2, handle));
    ASSERT_GE(handle, 1u << Table::kSlotBits);
    ASSERT_NE(handle, kept);
    given.insert(handle);
    table.Remove(handle);
  }
  // Handles may repeat once the count starts again, so 3000 takings need not give 3000 different
  // ones.
  EXPECT_GT(given.size(), 1000u);
  ASSERT_NE(table.Find(kept), nullptr);
  EXPECT_EQ(*table.Find(kept), 1);
  EXPECT_EQ(table.Find(0), nullptr);
  EXPECT_EQ(table.Find(1), nullptr);
}

TEST(SharedHandleTable, AFullTableRefusesAndRemoveAllVisitsEveryFileOnce) {
  Table table;
  HostHandle handle = 0;
  for (int file = 1; file <= 3; ++file) ASSERT_TRUE(table.Add(file, handle));
  const HostHandle last = handle;
  EXPECT_FALSE(table.Add(4, handle));
  // A refused add leaves the caller's handle as it was, so it still names file 3.
  EXPECT_EQ(handle, last);
  int sum = 0;
  int visits = 0;
  table.RemoveAll([&](const int& file) {
    sum += file;
    ++visits;
  });
  // The sum alone would not do: file 3 visited twice gives 6 as well.
  EXPECT_EQ(sum, 6);
  EXPECT_EQ(visits, 3);
  EXPECT_EQ(table.Find(last), nullptr);
  EXPECT_TRUE(table.Add(5, handle));
}

TEST(SharedKeptOutput, KeepsOnlyBetweenStartAndStopAndOnlyWhatFits) {
  KeptOutput kept;
  const std::byte line[] = {std::byte{'o'}, std::byte{'k'}, std::byte{'\n'}};
  EXPECT_FALSE(kept.Keep(line));
  kept.Start();
  EXPECT_TRUE(kept.Keep(line));
  EXPECT_TRUE(kept.Keep(line));
  static std::byte large[16 * 1024];
  // A piece that does not fit is refused whole, not cut: the size below stays at the six bytes of
  // two lines, and out[3] is the start of the second.
  EXPECT_FALSE(kept.Keep(large));
  const std::span<const std::byte> out = kept.Stop();
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[3], std::byte{'o'});
  EXPECT_FALSE(kept.Keep(line));
  // A new start drops what the last interval kept, so stopping at once gives nothing.
  kept.Start();
  EXPECT_TRUE(kept.Stop().empty());
}

}  // namespace
}  // namespace quorvane
