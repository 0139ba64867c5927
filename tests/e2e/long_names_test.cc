// Names of any length in the lines the utility writes: the name gives way, the reason stays.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "e2e_support.h"

namespace quorvane::testing {
namespace {

// The first line of `text`, without its line end.
std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find_first_of("\r\n"));
}

TEST(LongNames, AFolderThatCannotBeEnteredKeepsTheSystemsReasonWhateverItsLength) {
  ScratchFolder folder;
  // A deep folder whose name alone is longer than a line, then a file where a folder was named.
  std::string deep = folder.Path();
  for (int level = 0; level < 6; ++level) {
    // Appended piece by piece: g++ 12 warns (-Wrestrict) of a literal joined to a temporary.
    deep.append("/").append(60, static_cast<char>('a' + level));
    ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0) << deep;
  }
  const ScratchFolder unused;
  struct Case {
    std::string folder;
    std::string reason;
  };
  const Case cases[] = {
      {deep + "/missing", "': No such file or directory"},
      {folder.PathOf(std::string(300, 'x')), "': File name too long"},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.arguments = {c.folder};
    options.error_output_captured = true;
    const RunResult run = RunUtility(unused.Path(), options);
    EXPECT_EQ(run.exit_status, 2) << c.folder;
    const std::string line = FirstLine(run.error_output);
    EXPECT_LE(line.size(), 256u) << line;
    const std::string start =
        std::string("quorvane-upgrade: cannot enter folder '").append(folder.Path(), 0, 5);
    EXPECT_EQ(line.rfind(start, 0), 0u) << line;
    EXPECT_NE(line.find("..."), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with(c.reason)) << line;
    EXPECT_NE(run.error_output.find("Try 'quorvane-upgrade --help'."), std::string::npos);
  }
}

}  // namespace
}  // namespace quorvane::testing
