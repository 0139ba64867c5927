// What only the Linux host does: FIFOs and symbolic links, both spellings of a name side by side,
// permission bits, owners, and the terminal's control sequences.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "file_mode.h"
#include "host/linux/ecma48.h"
#include "host/linux/errors.h"
#include "host/linux/screen.h"
#include "host_fixture.h"
#include "posix_users.h"

namespace quorvane {
namespace {

using testing::BecomeUser;
using testing::kNobody;
using testing::ModeOf;
using testing::RandomBytes;

using PosixHostTest = testing::HostFixture;
using testing::AsText;

// Runs `check` as an unprivileged user in a child process; it exits 0 when the check held.
// Permission tests need this because root passes every permission check.
template <typename Check>
void ExpectAsUnprivilegedUser(Check check) {
  // The child has its own copy of the process, so neither the change of user nor the files that
  // `check` opens reach the parent. Exit code 2 means that the user could not be changed, 1 that
  // the check failed; both fail the test. _Exit ends the child without running destructors or exit
  // handlers.
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && !BecomeUser(kNobody)) std::_Exit(2);
        std::_Exit(check() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Several errno values share one DOS number, as EACCES and EROFS share 5, so only the cause still
// tells them apart.
TEST(PosixErrors, EachErrnoBecomesItsDosNumberAndStaysTheCause) {
  struct Case {
    int error;
    std::uint16_t code;
  };
  const Case cases[] = {{ENOENT, 2},  {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4},  {EACCES, 5},
                        {EPERM, 5},   {EROFS, 5},   {EISDIR, 5}, {EEXIST, 5},  {EXDEV, 17},
                        {ENOSPC, 61}, {EDQUOT, 61}, {EIO, 31},   {ELOOP, 31}};
  for (const Case& c : cases) {
    const HostError error = FromErrno(c.error);
    EXPECT_EQ(error.code, c.code) << std::strerror(c.error);
    EXPECT_EQ(error.cause, c.error) << std::strerror(c.error);
  }
}

// A link that leads to the open file is still not the file: renaming it would move the link.
TEST_F(PosixHostTest, IsSameFileTakesNoSymbolicLinkForTheFileItLeadsTo) {
  folder.Write("DATA", RandomBytes(16, 3));
  ASSERT_EQ(::symlink(In("DATA").c_str(), In("LINK").c_str()), 0);
  ASSERT_EQ(::link(In("DATA").c_str(), In("HARD").c_str()), 0);
  files.OpenRecordFile(AsText(In("DATA")), 1, 16, kModeInput);
  ASSERT_EQ(error_code.Value(), 0);
  bool same = false;
  files.IsSameFile(1, AsText(In("HARD")), same);
  EXPECT_TRUE(same);
  // stat() would follow the link to DATA's device and inode and report a match, so the link itself
  // has to be looked at. `same` is still true from the call before, which means this call must
  // write its answer. A different file is no error.
  files.IsSameFile(1, AsText(In("LINK")), same);
  EXPECT_FALSE(same);
  EXPECT_EQ(error_code.Value(), 0);
  files.CloseFiles({});
}

// What the survey says of links: that each is one and where it points, whatever it leads to.
TEST_F(PosixHostTest, TheSurveyMarksSymbolicLinksWithTheirTargets) {
  folder.Write("data", RandomBytes(16, 4));
  // The target has 305 characters, and its middle part is longer than the 255 bytes a Linux file
  // name may have, so it leads nowhere; symlink() stores it unchecked.
  const std::string far_target = "/" + std::string(300, 'f') + "/end";
  ASSERT_EQ(::symlink("data", In("quorvane.chp").c_str()), 0);
  ASSERT_EQ(::symlink(far_target.c_str(), In("QUORVANE.OLD").c_str()), 0);
  // The survey lists the current folder.
  const int before = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // This changes the current folder of the whole process; `before` keeps the way back for the
  // tests that follow.
  files.EnterFolder(folder.Path().c_str());
  ASSERT_EQ(error_code.Value(), 0);
  const std::array<Text, 2> names = {"QUORVANE.CHP", "QUORVANE.OLD"};
  std::array<Spellings, 2> spellings{};
  files.SurveyFolder(names, spellings);
  // Kept for later: an ASSERT before fchdir() would leave the test with the process still in the
  // scratch folder.
  const std::uint16_t survey_error = error_code.Value();
  EXPECT_EQ(::fchdir(before), 0);
  ::close(before);
  ASSERT_EQ(survey_error, 0);
  ASSERT_EQ(spellings[0].held, 1);
  EXPECT_TRUE(spellings[0].entries[0].link);
  // The kind is that of what the link leads to: a file here, kOther for the dangling link below.
  EXPECT_EQ(spellings[0].entries[0].kind, EntryKind::kFile);
  EXPECT_EQ(spellings[0].entries[0].target.View(), "data");
  ASSERT_EQ(spellings[1].held, 1);
  EXPECT_TRUE(spellings[1].entries[0].link);
  EXPECT_EQ(spellings[1].entries[0].kind, EntryKind::kOther);
  const std::string target(spellings[1].entries[0].target.View());
  // The long target is cut to 255 characters by putting three dots for part of its middle, so its
  // start and its last name can still be read.
  EXPECT_EQ(target.size(), 255u);
  EXPECT_TRUE(target.starts_with("/fff")) << target;
  EXPECT_NE(target.find("f...f"), std::string::npos) << target;
  EXPECT_TRUE(target.ends_with("fff/end")) << target;
}

TEST_F(PosixHostTest, FileExistsFollowsLinksAndSkipsFifos) {
  folder.Write("PLAIN", {});
  ::mkdir(In("DIRECTORY").c_str(), 0755);
  ::mkfifo(In("FIFO").c_str(), 0644);
  ASSERT_EQ(::symlink(In("PLAIN").c_str(), In("LINK").c_str()), 0);
  ASSERT_EQ(::symlink(In("DIRECTORY").c_str(), In("DIRLINK").c_str()), 0);
  // A link to a file is found under its own name; one to a folder is passed over like the folder.
  EXPECT_EQ(Found("LINK"), "LINK");
  for (const char* name : {"FIFO", "DIRLINK"}) {
    EXPECT_EQ(Found(name), "") << name;
    EXPECT_EQ(error_code.Value(), 0) << name;
  }
}

TEST_F(PosixHostTest, FileExistsPrefersTheExactSpelling) {
  folder.Write("quorvane.chp", {});
  folder.Write("QUORVANE.CHP", {});
  EXPECT_EQ(Found("QUORVANE.CHP"), "QUORVANE.CHP");
  // Neither file has this spelling, so either may be the answer.
  EXPECT_NE(Found("Quorvane.Chp"), "");
}

TEST_F(PosixHostTest, RecordModeRefusesAFifoWithoutBlocking) {
  ::mkfifo(In("FIFO").c_str(), 0644);
  // Opening a FIFO for reading or writing alone normally waits until the other end is opened, so a
  // host that did just that would hang here instead of failing.
  files.OpenRecordFile(AsText(In("FIFO")), 3, 10, kModeRecord);
  EXPECT_EQ(error_code.Value(), kDosAccessDenied);
  EXPECT_FALSE(files.IsOpen(3));
}

// A file's length is known from the look that opened it until a write: one through another
// file number of the same file counts too.
TEST_F(PosixHostTest, TheLengthAfterAWriteIsTheNewOneThroughEveryFileNumber) {
  folder.Write("DATA", RandomBytes(16, 7));
  files.OpenRecordFile(AsText(In("DATA")), 1, 16, kModeRecord);
  files.OpenRecordFile(AsText(In("DATA")), 2, 16, kModeRecord);
  ASSERT_TRUE(files.IsOpen(1) && files.IsOpen(2));
  std::uint32_t length = 0;
  // A false result means no error. Asking before the write gives number 2 a length of 16 that it
  // must not repeat afterwards.
  EXPECT_FALSE(files.FileLength(2, length));
  EXPECT_EQ(length, 16u);
  const std::vector<std::byte> record = RandomBytes(16, 8);
  // Record 2 of 16 bytes covers bytes 16 to 31, so the file grows to 32.
  EXPECT_FALSE(files.WriteRecord(1, 2, record, 16));
  for (const std::int16_t file_number : {std::int16_t{1}, std::int16_t{2}}) {
    EXPECT_FALSE(files.FileLength(file_number, length));
    EXPECT_EQ(length, 32u) << "file number " << file_number;
  }
  files.CloseFiles({});
}

TEST_F(PosixHostTest, AReadOnlyFileIsRefusedForWritingAndNothingIsCreated) {
  folder.Write("LOCKED", RandomBytes(10, 6), 0444);
  ::mkdir(In("SHUT").c_str(), 0555);
  ExpectAsUnprivilegedUser([&] {
    files.OpenRecordFile(AsText(In("LOCKED")), 1, 10, kModeRecord);
    const bool refused = error_code.Value() == kDosAccessDenied && !files.IsOpen(1);
    // SHUT lacks write permission, so no file can be made in it, but its search permission lets
    // access() tell that NEW is missing.
    files.OpenRecordFile(AsText(In("SHUT/NEW")), 1, 10, kModeRecord);
    const bool not_created =
        error_code.Value() == kDosAccessDenied && ::access(In("SHUT/NEW").c_str(), F_OK) != 0;
    files.OpenRecordFile(AsText(In("LOCKED")), 1, 10, kModeRecord | kAccessRequestRead);
    return refused && not_created && error_code.Value() == 0;
  });
}

TEST_F(PosixHostTest, ANewFileTakesThePermissionBitsOfItsModel) {
  for (const mode_t mode : {0600u, 0640u, 0444u, 0664u}) {
    for (const mode_t mask : {022u, 077u}) {
      // to_string() writes decimal, so mode 0640 under mask 022 makes MODEL416_18; each pair gets
      // files of its own.
      const std::string model = "MODEL" + std::to_string(mode) + "_" + std::to_string(mask);
      const std::string created = "NEW" + std::to_string(mode) + "_" + std::to_string(mask);
      folder.Write(model, {}, mode);
      const mode_t before = ::umask(mask);
      files.OpenRecordFile(AsText(In(model)), 2, 10, kModeInput);
      // The last argument is the file number of the model, which is why the model is opened first.
      // Mode 0664 under umask 077 would come out of open() as 0600, so the host has to set the
      // bits once the file exists.
      files.CreateRecordFile(AsText(In(created)), 1, 10, 2);
      ::umask(before);
      EXPECT_EQ(error_code.Value(), 0);
      EXPECT_EQ(ModeOf(In(created)), mode) << std::oct << mode << " under umask " << mask;
      files.CloseFiles({});
    }
  }
}

TEST_F(PosixHostTest, ANewFileCreatedByRootBelongsToTheOwnerOfItsModel) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner";
  folder.Write("MODEL", {}, 0640);
  ASSERT_EQ(::chown(In("MODEL").c_str(), kNobody, kNobody), 0);
  files.OpenRecordFile(AsText(In("MODEL")), 2, 10, kModeInput);
  // A file made by root starts out as root's, so the host has to hand it over to the model's
  // owner.
  files.CreateRecordFile(AsText(In("NEW")), 1, 10, 2);
  files.CloseFiles({});
  struct stat status {};
  ASSERT_EQ(::stat(In("NEW").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, kNobody);
  EXPECT_EQ(status.st_gid, kNobody);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

// Bits 0 to 2 of the attribute are the text colour, bit 3 makes it bright (90s for 30s), bits 4 to
// 6 are the background and bit 7 blinks (5). The terminal numbers red and blue the other way
// round, so 1 becomes 4 and 6 becomes 3: 0x1E is bright 6 on 1, hence 93;44. The colours come
// before the clearing so that the emptied screen takes the background.
TEST(Ecma48, DrawsTheTextAttributeInTerminalColours) {
  ControlSequence area;
  EXPECT_EQ(ScreenClearSequence(0x07, area), "\x1b[0;37;40m\x1b[2J\x1b[H");
  EXPECT_EQ(ScreenClearSequence(0x97, area), "\x1b[0;37;44;5m\x1b[2J\x1b[H");
  EXPECT_EQ(ScreenClearSequence(0x1E, area), "\x1b[0;93;44m\x1b[2J\x1b[H");
  EXPECT_EQ(ScreenClearSequence(0x4C, area), "\x1b[0;91;41m\x1b[2J\x1b[H");
}

}  // namespace
}  // namespace quorvane
