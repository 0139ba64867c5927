/*
 * Exercises RecordFiles, which opens, reads, writes, renames and closes files under small file
 * numbers, against a fake host that keeps its files in a map. A test lays out host.entries, calls
 * an operation, and then looks at the shared error code, the slot table, and the host's file bytes
 * and call log. Failures are staged with FailCall, which takes a host call and which occurrence of
 * it is to fail, so an extra operation placed earlier in a test can shift that count. Each test
 * gets a fresh fixture, so slots, counts and log start anew.
 */
#include "services/record_files.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "fake_host.h"

namespace quorvane {
namespace {

using testing::FakeHost;
using testing::HostCall;

std::vector<std::byte> Bytes(std::string_view text) {
  std::vector<std::byte> bytes;
  for (const char c : text) bytes.push_back(std::byte(c));
  return bytes;
}

// The order of the members matters: host and error_code are constructed before files, which is
// initialised from both. The tests set and read error_code directly and see there what files
// leaves behind, so both work on the same object.
class RecordFilesTest : public ::testing::Test {
 protected:
  FakeHost host;
  ErrorCode error_code;
  RecordFiles files{host, error_code};
  std::size_t arrived = 0;  // by the latest ReadRecord

  std::uint16_t code() const { return error_code.Value(); }
  // File numbers start at 1 and the table at 0, so number 15 is index 14. A number below 1 would
  // become a huge index in the cast, so pass only 1 to 15.
  const FileSlot& slot(int number) const {
    return files.Table()[static_cast<std::size_t>(number - 1)];
  }
};

TEST_F(RecordFilesTest, FileExistsFindsFilesButNotDirectoriesAndNotesNothing) {
  host.entries["DATA.CHP"] = {};
  host.entries["FOLDER"] = {.bytes = {}, .directory = true};
  // A stale code is planted first, so the 0 expected below shows that the lookups clear it and
  // that a missing name or a directory is an answer, not an error.
  error_code.Set(99);
  EXPECT_EQ(files.FileExists("DATA.CHP").View(), "DATA.CHP");
  EXPECT_TRUE(files.FileExists("FOLDER").Empty());
  EXPECT_TRUE(files.FileExists("MISSING").Empty());
  EXPECT_EQ(code(), 0);
  // The three lookups above were calls 1 to 3, so this fails the next one. Even a host error on a
  // file that is there reads as "not found" and leaves the code at 0.
  host.FailCall(HostCall::kFindFirstFile, 4, {kDosPathNotFound, 2});
  EXPECT_TRUE(files.FileExists("DATA.CHP").Empty());
  EXPECT_EQ(code(), 0);
}

TEST_F(RecordFilesTest, NamesAreCutToTheirFirst79Characters) {
  const std::string long_name(79, 'N');
  host.entries[long_name] = {};
  // The host knows only the name of 79 characters, and this one has 86. The lookup and the open
  // can therefore succeed only if the name is cut before it reaches the host.
  const std::string longer = long_name + "IGNORED";
  EXPECT_FALSE(
      files.FileExists(Text(longer.data(), static_cast<std::uint16_t>(longer.size()))).Empty());
  files.OpenRecordFile(Text(longer.data(), static_cast<std::uint16_t>(longer.size())), 1, 10,
                       kModeRecord);
  EXPECT_EQ(code(), 0);
  EXPECT_EQ(host.log.back(), "open " + long_name + " access 2 sharing 0");
}

TEST_F(RecordFilesTest, RenameNotesTheHostsErrorAndIsClearedByTheNextSuccess) {
  host.entries["A"] = {.bytes = Bytes("a")};
  host.entries["B"] = {.bytes = Bytes("b")};
  // B exists, so the rename is refused rather than replacing it, and the bytes of both files must
  // survive. The second rename goes to a free name and also resets the code.
  files.RenameFile("A", "B");
  EXPECT_EQ(code(), kDosAccessDenied);
  EXPECT_EQ(host.Bytes("A"), Bytes("a"));
  EXPECT_EQ(host.Bytes("B"), Bytes("b"));
  files.RenameFile("A", "C");
  EXPECT_EQ(code(), 0);
  EXPECT_TRUE(host.entries.contains("C"));
}

TEST_F(RecordFilesTest, OpenInRecordModeCreatesAMissingFileEmptyAndKeepsAnExistingOneWhole) {
  files.OpenRecordFile("NEW", 1, 1382, kModeRecord);
  EXPECT_EQ(code(), 0);
  ASSERT_TRUE(host.entries.contains("NEW"));
  EXPECT_TRUE(host.Bytes("NEW").empty());
  EXPECT_EQ(slot(1).record_length, 1382);

  host.entries["OLD"] = {.bytes = Bytes("keep me")};
  files.OpenRecordFile("OLD", 2, 1380, kModeRecord);
  EXPECT_EQ(code(), 0);
  EXPECT_EQ(host.Bytes("OLD"), Bytes("keep me"));
  EXPECT_EQ(host.log.back(), "open OLD access 2 sharing 0");
}

TEST_F(RecordFilesTest, OpenRefusesBadNumbersAndNumbersInUse) {
  // One number below the range, one just above the highest, 15, and a negative one. The refusal
  // must come before the host is asked for anything, or record mode would have created X.
  for (const std::int16_t number : std::initializer_list<std::int16_t>{0, 16, -1}) {
    files.OpenRecordFile("X", number, 10, kModeRecord);
    EXPECT_EQ(code(), kBadFileNumber) << number;
  }
  EXPECT_FALSE(host.entries.contains("X"));
  host.entries["FIRST"] = {};
  host.entries["SECOND"] = {};
  files.OpenRecordFile("FIRST", 3, 10, kModeRecord);
  // Kept so that the refused second open can be shown to leave the first file's handle in the
  // slot, not merely some handle.
  const HostHandle first = slot(3).handle;
  files.OpenRecordFile("SECOND", 3, 10, kModeRecord);
  EXPECT_EQ(code(), kFileNumberInUse);
  EXPECT_EQ(slot(3).handle, first);
}

TEST_F(RecordFilesTest, OpenChecksModeRecordLengthAndSharingInOrder) {
  host.entries["F"] = {};
  struct Case {
    std::int16_t record_length;
    std::uint16_t mode;
    std::uint16_t expected_code;
    std::int16_t expected_length;
  };
  // In turn: a mode that does not exist; no mode at all, since 0x0104 & 0xFF00 leaves only 0x0100;
  // a record length of 0, refused in record mode; -1, which becomes the default of 128; 0 again,
  // which binary mode accepts; and an access request of 7, which has its own code. A refused open
  // leaves the slot's length at 0.
  const Case cases[] = {
      {10, 3, kRequestNotPossible, 0},
      {10, 0x0104 & 0xFF00, kRequestNotPossible, 0},
      {0, kModeRecord, kRequestNotPossible, 0},
      {-1, kModeRecord, 0, 128},
      {0, kModeBinary, 0, 0},
      {10, kModeRecord | 0x0700, kInvalidAccessCode, 0},
  };
  for (const Case& c : cases) {
    files.OpenRecordFile("F", 1, c.record_length, c.mode);
    EXPECT_EQ(code(), c.expected_code) << "mode " << c.mode << " length " << c.record_length;
    EXPECT_EQ(slot(1).record_length, c.expected_length) << "mode " << c.mode;
    // Two of the cases succeed and leave number 1 open. Without this the next case would be
    // refused with kFileNumberInUse instead of the code it is there to test.
    files.CloseFiles({});
  }
  // A sharing request is refused under major version 2 and passed on under 3. The host sees the
  // high byte of the mode: 0x1000 becomes 0x10, logged as 16.
  host.dos_major_version = 2;
  files.OpenRecordFile("F", 1, 10, kModeRecord | 0x1000);
  EXPECT_EQ(code(), kRequestNotPossible);
  EXPECT_FALSE(slot(1).InUse());
  host.dos_major_version = 3;
  files.OpenRecordFile("F", 1, 10, kModeRecord | 0x1000);
  EXPECT_EQ(code(), 0);
  EXPECT_EQ(host.log.back(), "open F access 2 sharing 16");
}

TEST_F(RecordFilesTest, OpenDecodesAccessRequests) {
  host.entries["F"] = {};
  // The access handed to the host is the request less one: 0x0100 gives 0, 0x0200 gives 1 and
  // 0x0300 gives 2. Input mode is the exception, opening with access 0 even when 0x0300 asks for
  // both.
  const std::pair<std::uint16_t, int> cases[] = {{kModeRecord | 0x0100, 0},
                                                 {kModeRecord | 0x0200, 1},
                                                 {kModeRecord | 0x0300, 2},
                                                 {kModeInput | 0x0300, 0}};
  for (const auto& [mode, access] : cases) {
    files.OpenRecordFile("F", 1, 10, mode);
    EXPECT_EQ(host.log.back(), "open F access " + std::to_string(access) + " sharing 0") << mode;
    files.CloseFiles({});
  }
}

TEST_F(RecordFilesTest, OpenOfAReadOnlyFileForWritingFailsAndLeavesTheNumberFree) {
  host.entries["RO"] = {.bytes = {}, .directory = false, .read_only = true};
  files.OpenRecordFile("RO", 1, 10, kModeRecord);
  EXPECT_EQ(code(), kDosAccessDenied);
  EXPECT_FALSE(slot(1).InUse());
  files.OpenRecordFile("RO", 1, 10, kModeRecord | kAccessRequestRead);
  EXPECT_EQ(code(), 0);
}

TEST_F(RecordFilesTest, OtherModes) {
  // Mode 1 reads only and creates nothing.
  files.OpenRecordFile("MISSING", 1, 0, kModeInput);
  EXPECT_EQ(code(), kDosFileNotFound);
  EXPECT_FALSE(host.entries.contains("MISSING"));
  // Mode 2 starts from empty.
  host.entries["OUT"] = {.bytes = Bytes("old contents")};
  files.OpenRecordFile("OUT", 1, 0, kModeOutput);
  EXPECT_EQ(code(), 0);
  EXPECT_TRUE(host.Bytes("OUT").empty());
  // Mode 8 writes over trailing end-of-file marks.
  host.entries["LOG"] = {.bytes = Bytes("text\x1a\x1a")};
  files.OpenRecordFile("LOG", 2, 0, kModeAppend);
  EXPECT_EQ(code(), 0);
  // "text" fills offsets 0 to 3, so offset 4 is the first of the two marks and the next write
  // replaces it.
  EXPECT_EQ(host.log.back(), "seek " + std::to_string(slot(2).handle) + " 4");
  // Mode 32 counts records in bytes.
  host.entries["BIN"] = {.bytes = Bytes("0123456789")};
  files.OpenRecordFile("BIN", 3, 0, kModeBinary);
  std::array<std::byte, 2> two{};
  // Positions count from 1 here too: byte 5 is at offset 4, which holds '4'.
  files.ReadRecord(3, 5, two, 2, arrived);
  EXPECT_EQ(two[0], std::byte{'4'});
}

TEST_F(RecordFilesTest, CreateRecordFileOnlyCreatesAndTakesTheAccessOfAnOpenFile) {
  host.entries["OLD"] = {};
  files.OpenRecordFile("OLD", 1, 1380, kModeInput);
  // The last argument is the number of an open file, whose handle the host receives as the model
  // for the new one. An existing name is refused, unlike an open in record mode, which would take
  // the file as it is.
  files.CreateRecordFile("NEW", 2, 1382, 1);
  EXPECT_EQ(code(), 0);
  EXPECT_EQ(host.log.back(), "create NEW new like " + std::to_string(slot(1).handle));
  EXPECT_EQ(slot(2).record_length, 1382);
  files.CreateRecordFile("OLD", 3, 1382, 1);
  EXPECT_EQ(code(), kDosAccessDenied);
  EXPECT_FALSE(slot(3).InUse());
  // The model must be open.
  files.CreateRecordFile("OTHER", 3, 1382, 4);
  EXPECT_EQ(code(), kBadFileNumber);
  EXPECT_FALSE(host.entries.contains("OTHER"));
}

TEST_F(RecordFilesTest, ReadsAndWritesRecordsByNumber) {
  files.OpenRecordFile("F", 1, 1382, kModeRecord);
  std::vector<std::byte> record(1382, std::byte{0x42});
  // Record 3 starts at 2 * 1382 = 2764, so the write ends at 4146. The two records skipped over
  // must exist as zeros, which the byte just before offset 2764 stands for.
  files.WriteRecord(1, 3, record, 1382);
  EXPECT_EQ(code(), 0);
  EXPECT_EQ(host.Bytes("F").size(), 3u * 1382u);
  EXPECT_EQ(host.Bytes("F")[2 * 1382], std::byte{0x42});
  EXPECT_EQ(host.Bytes("F")[2 * 1382 - 1], std::byte{0});

  host.entries["LONG"] = {.bytes = std::vector<std::byte>(20, std::byte{1})};
  files.OpenRecordFile("LONG", 2, 10, kModeRecord);
  const std::vector<std::byte> five(5, std::byte{9});
  // Five bytes go into a record of ten: only offsets 0 to 4 change, and neither the rest of the
  // record nor the file's length does.
  files.WriteRecord(2, 1, five, 5);
  EXPECT_EQ(host.Bytes("LONG").size(), 20u);
  EXPECT_EQ(host.Bytes("LONG")[4], std::byte{9});
  EXPECT_EQ(host.Bytes("LONG")[5], std::byte{1});
}

TEST_F(RecordFilesTest, AShortReadFillsWhatItCanAndNotes62) {
  host.entries["SHORT"] = {.bytes = Bytes("abc")};
  host.entries["EMPTY"] = {};
  files.OpenRecordFile("SHORT", 1, 8, kModeRecord);
  files.OpenRecordFile("EMPTY", 2, 8, kModeRecord);
  std::array<std::byte, 8> buffer;
  buffer.fill(std::byte{'#'});
  files.ReadRecord(1, 1, buffer, 8, arrived);
  EXPECT_EQ(code(), kShortRead);
  EXPECT_EQ(arrived, 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 8), "abc#####");
  // The buffer is not refilled in between, so "abc" from the first read must still be there: a
  // read that brings nothing leaves the buffer alone.
  files.ReadRecord(2, 1, buffer, 8, arrived);
  EXPECT_EQ(code(), kShortRead);
  EXPECT_EQ(arrived, 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 8), "abc#####");
}

TEST_F(RecordFilesTest, TransfersOnNumbersThatAreNotOpenNote6AndMoveNothing) {
  std::array<std::byte, 4> buffer;
  buffer.fill(std::byte{'#'});
  // 0 and 16 are out of range, while 4 is a valid number that was never opened. They share one
  // code, and no read or write reaches the host.
  for (const std::int16_t number : std::initializer_list<std::int16_t>{0, 4, 16}) {
    files.ReadRecord(number, 1, buffer, 4, arrived);
    EXPECT_EQ(code(), kBadFileNumber);
    files.WriteRecord(number, 1, buffer, 4);
    EXPECT_EQ(code(), kBadFileNumber);
  }
  EXPECT_EQ(buffer[0], std::byte{'#'});
  EXPECT_EQ(host.CallCount(HostCall::kReadFile) + host.CallCount(HostCall::kWriteFile), 0);
}

TEST_F(RecordFilesTest, FileNumber255IsStandardErrorWithoutAnOpen) {
  const std::array<std::byte, 2> bytes = {std::byte{'h'}, std::byte{'i'}};
  files.WriteRecord(kStandardErrorFileNumber, 1, bytes, 2);
  EXPECT_EQ(code(), 0);
  EXPECT_EQ(host.log.back(), "print");
}

TEST_F(RecordFilesTest, HostFailuresOfTransfersAreNotedAndAFailedSeekAloneIsNotKept) {
  files.OpenRecordFile("F", 1, 4, kModeRecord);
  std::array<std::byte, 4> buffer{};
  // The seek fails but the write after it succeeds, and the operation ends with code 0: the
  // outcome of the transfer decides.
  host.FailCall(HostCall::kSeekFile, 1, {kDosGeneralFailure, 5});
  files.WriteRecord(1, 1, buffer, 4);
  EXPECT_EQ(code(), 0);
  // The second write is named because the WriteRecord above already made the first, in spite of
  // its failed seek.
  host.FailCall(HostCall::kWriteFile, 2, {kDosAccessDenied, 13});
  files.WriteRecord(1, 1, buffer, 4);
  EXPECT_EQ(code(), kDosAccessDenied);
  host.FailCall(HostCall::kReadFile, 1, {kDosGeneralFailure, 5});
  files.ReadRecord(1, 1, buffer, 4, arrived);
  EXPECT_EQ(code(), kDosGeneralFailure);
  EXPECT_EQ(error_code.Cause(), 5);
}

TEST_F(RecordFilesTest, AFullDiskGives61AndKeepsWhatWasWritten) {
  files.OpenRecordFile("F", 1, 10, kModeRecord);
  host.free_space = 6;
  const std::vector<std::byte> record(10, std::byte{7});
  // Six of the ten bytes fit. The host reports no staged failure here, yet the returned error
  // carries a cause that DescribeError can put into words.
  const HostError error = files.WriteRecord(1, 1, record, 10);
  EXPECT_EQ(code(), kShortWrite);
  EXPECT_EQ(host.Bytes("F").size(), 6u);
  EXPECT_EQ(files.DescribeError(error).View(), "fake cause 28");
}

TEST_F(RecordFilesTest, CloseFilesWorksFromTheLastNumberAndStopsAtTheFirstFailure) {
  host.entries["ONE"] = {};
  host.entries["TWO"] = {};
  files.OpenRecordFile("ONE", 1, 10, kModeRecord);
  files.OpenRecordFile("TWO", 2, 10, kModeRecord);
  // The handles are noted before the close, because the slots no longer hold them afterwards.
  const std::string close_two = "close " + std::to_string(slot(2).handle);
  const std::string close_one = "close " + std::to_string(slot(1).handle);
  const std::array<std::int16_t, 2> both = {1, 2};
  files.CloseFiles(both);
  EXPECT_EQ(code(), 0);
  ASSERT_GE(host.log.size(), 2u);
  EXPECT_EQ(host.log[host.log.size() - 2], close_two);
  EXPECT_EQ(host.log.back(), close_one);
  EXPECT_FALSE(slot(1).InUse());
  EXPECT_FALSE(slot(2).InUse());

  files.OpenRecordFile("ONE", 1, 10, kModeRecord);
  // Only ONE is open. The list is worked from its end, so number 2 comes first, is found not open
  // and stops the run before number 1 is reached.
  files.CloseFiles(both);
  EXPECT_EQ(code(), kBadFileNumber);
  EXPECT_TRUE(slot(1).InUse());

  files.OpenRecordFile("TWO", 2, 10, kModeRecord);
  // The count so far plus one means the next close, that of number 2. With an explicit list the
  // failed number stays in use, unlike with the empty list, where it is freed first.
  host.FailCall(HostCall::kCloseFile, host.CallCount(HostCall::kCloseFile) + 1,
                {kDosGeneralFailure, 5});
  files.CloseFiles(both);
  EXPECT_EQ(code(), kDosGeneralFailure);
  EXPECT_TRUE(slot(1).InUse());
  EXPECT_TRUE(slot(2).InUse());
}

TEST_F(RecordFilesTest, TheEmptyListClosesEverythingFrom15Down) {
  // Opened out of order, so that the closing order 15, 7, 2 can come only from the numbers and not
  // from the order of opening.
  for (const std::int16_t number : std::initializer_list<std::int16_t>{2, 15, 7})
    files.OpenRecordFile("F", number, 1, kModeRecord);
  const HostHandle h15 = slot(15).handle;
  const HostHandle h7 = slot(7).handle;
  const HostHandle h2 = slot(2).handle;
  host.log.clear();
  files.CloseFiles({});
  EXPECT_EQ(code(), 0);
  EXPECT_EQ(host.log,
            (std::vector<std::string>{"close " + std::to_string(h15), "close " + std::to_string(h7),
                                      "close " + std::to_string(h2)}));
  EXPECT_EQ(host.OpenHandles(), 0);

  for (const std::int16_t number : std::initializer_list<std::int16_t>{2, 7})
    files.OpenRecordFile("F", number, 1, kModeRecord);
  host.FailCall(HostCall::kCloseFile, host.CallCount(HostCall::kCloseFile) + 1,
                {kDosGeneralFailure, 5});
  files.CloseFiles({});
  EXPECT_EQ(code(), kDosGeneralFailure);
  EXPECT_FALSE(slot(7).InUse());  // freed before its close failed
  EXPECT_TRUE(slot(2).InUse());
}

TEST_F(RecordFilesTest, EveryOperationClearsTheCodeAndTheFirstFailureWins) {
  error_code.Set(kShortRead);
  files.OpenRecordFile("F", 1, 1, kModeRecord);
  EXPECT_EQ(code(), 0);
  error_code.Set(kShortRead);
  files.RemoveFile("F");
  EXPECT_EQ(code(), 0);
  // The code is 0 at this point, so the first NoteError is kept and the second is ignored. Set, in
  // contrast, plants a value directly.
  error_code.NoteError(kBadFileNumber);
  error_code.NoteError(kDosAccessDenied);
  EXPECT_EQ(code(), kBadFileNumber);
}

}  // namespace
}  // namespace quorvane
