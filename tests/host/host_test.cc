// The host of this build under the record files, on the real file system in scratch folders.
// The same tests run against every host: POSIX here, Windows under wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "host_fixture.h"

namespace quorvane {
namespace {

using testing::RandomBytes;
using testing::ScratchFolder;

using HostTest = testing::HostFixture;
using testing::AsText;

// A folder, a missing name and a missing parent folder all give an empty name with error number 0:
// finding nothing is an answer, not a failure.
TEST_F(HostTest, FileExistsSeesFilesButNotFolders) {
  folder.Write("PLAIN", {});
  std::filesystem::create_directory(In("FOLDER"));
  EXPECT_EQ(Found("PLAIN"), "PLAIN");
  for (const char* name : {"FOLDER", "MISSING", "NO/SUCH/DIR"}) {
    EXPECT_EQ(Found(name), "") << name;
    EXPECT_EQ(error_code.Value(), 0) << name;
  }
}

TEST_F(HostTest, FileExistsIgnoresLetterCase) {
  folder.Write("quorvane.chp", {});
  // The name comes back as the folder spells it, not as the caller asked for it.
  EXPECT_EQ(Found("QUORVANE.CHP"), "quorvane.chp");
}

TEST_F(HostTest, FileExistsMatchesWildcardsAndContinuesTheSearch) {
  folder.Write("ALPHA.DAT", {});
  folder.Write("beta.dat", {});
  folder.Write("GAMMA.TXT", {});
  std::vector<std::string> found;
  // A pattern starts a search and an empty name asks for the next match, until an empty name comes
  // back.
  for (Text name = files.FileExists(AsText(In("*.DAT"))); !name.Empty();
       name = files.FileExists("")) {
    found.emplace_back(name.View());
  }
  // A folder lists its entries in no fixed order, so the names are sorted before the comparison.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"ALPHA.DAT", "beta.dat"}));
  EXPECT_EQ(Found("G?MMA.*"), "GAMMA.TXT");
}

TEST_F(HostTest, RecordModeCreatesEmptyKeepsExistingAndRefusesFolders) {
  files.OpenRecordFile(AsText(In("NEW")), 1, 1382, kModeRecord);
  EXPECT_EQ(error_code.Value(), 0);
  EXPECT_TRUE(folder.Read("NEW").empty());
  folder.Write("OLD", RandomBytes(2000, 3));
  // 2000 bytes are no whole number of 1380-byte records, so an open that cut or padded the file to
  // its record length would show in the last comparison.
  files.OpenRecordFile(AsText(In("old")), 2, 1380, kModeRecord);
  EXPECT_EQ(error_code.Value(), 0);
  std::filesystem::create_directory(In("FOLDER"));
  files.OpenRecordFile(AsText(In("FOLDER")), 3, 10, kModeRecord);
  EXPECT_EQ(error_code.Value(), kDosAccessDenied);
  EXPECT_FALSE(files.IsOpen(3));
  files.CloseFiles({});
  EXPECT_EQ(error_code.Value(), 0);
  EXPECT_EQ(folder.Read("OLD"), RandomBytes(2000, 3));
}

TEST_F(HostTest, ReadsShortRecordsAndWritesRecordsByNumber) {
  folder.Write("SHORT", RandomBytes(100, 4));
  files.OpenRecordFile(AsText(In("SHORT")), 1, 1380, kModeRecord | kAccessRequestRead);
  std::vector<std::byte> buffer(1380, std::byte{0x77});
  std::size_t arrived = 0;
  // Record 1 wants 1380 bytes and the file has 100: these arrive, the error is kShortRead, and the
  // 0x77 filling shows that the byte after them is left alone.
  files.ReadRecord(1, 1, buffer, 1380, arrived);
  EXPECT_EQ(error_code.Value(), kShortRead);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 100, RandomBytes(100, 4).begin()));
  EXPECT_EQ(buffer[100], std::byte{0x77});

  files.OpenRecordFile(AsText(In("RECORDS")), 2, 1382, kModeRecord);
  const std::vector<std::byte> record = RandomBytes(1382, 5);
  // Record numbers start at 1, so record 3 covers bytes 2764 to 4145 and the new file grows to
  // 4146 bytes, though records 1 and 2 were never written.
  files.WriteRecord(2, 3, record, 1382);
  EXPECT_EQ(error_code.Value(), 0);
  files.CloseFiles({});
  const std::vector<std::byte> written = folder.Read("RECORDS");
  // Stops the test on a shorter file, where the comparison below would run past the end of
  // `written`.
  ASSERT_EQ(written.size(), 3u * 1382u);
  EXPECT_TRUE(std::equal(record.begin(), record.end(), written.begin() + 2 * 1382));
}

TEST_F(HostTest, AReadOnlyFileOpensForReadingOnly) {
  folder.Write("LOCKED", RandomBytes(10, 6), 0444);
  files.OpenRecordFile(AsText(In("LOCKED")), 1, 10, kModeRecord | kAccessRequestRead);
  EXPECT_EQ(error_code.Value(), 0);
  const std::vector<std::byte> record(10, std::byte{1});
  files.WriteRecord(1, 1, record, 10);
  EXPECT_NE(error_code.Value(), 0);
  files.CloseFiles({});
  EXPECT_EQ(folder.Read("LOCKED"), RandomBytes(10, 6));
}

// The system's own message for `cause` (errno on POSIX, a Win32 error on Windows) as the hosts
// hand it on: a sentence for the caller to end, without its closing full stop and line end.
std::string SystemWords(int cause) {
  std::string words = std::system_category().message(cause);
  // "Access is denied.\r\n" becomes "Access is denied". If the text holds nothing but these
  // characters, npos + 1 wraps to 0 and all of it goes.
  words.erase(words.find_last_not_of(" \r\n.") + 1);
  return words;
}

TEST_F(HostTest, DescribesTheHostsErrorsInItsOwnWords) {
  // Record mode creates a missing file, so it takes a missing folder to make this open fail.
  files.OpenRecordFile(AsText(In("MISSING/FILE")), 1, 10, kModeRecord);
  EXPECT_NE(error_code.Value(), 0);
  ASSERT_NE(error_code.Cause(), 0);
  const std::string expected = SystemWords(error_code.Cause());
  ASSERT_FALSE(expected.empty()) << "no words for cause " << error_code.Cause();
  EXPECT_EQ(files.DescribeError({error_code.Value(), error_code.Cause()}).View(), expected)
      << "cause " << error_code.Cause();
}

}  // namespace
}  // namespace quorvane
