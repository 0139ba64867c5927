// The utility's transcripts and the files it leaves, run as built in scratch folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "e2e_support.h"
#include "faked_clock.h"

namespace quorvane::testing {
namespace {

// The data file is found in any letter case; the backup and the new file take the usual names.
TEST(Transcripts, ASuccessfulRunKeepsTheOldFileAndWritesTheNewRecordWhateverTheLetterCase) {
  for (const char* spelling : {"QUORVANE.CHP", "quorvane.chp"}) {
    SCOPED_TRACE(spelling);
    ScratchFolder folder;
    const std::vector<std::byte> data = RandomBytes(1380, 11);
    folder.Write(spelling, data);
    ExpectUpgradeThenBackupFound(folder, data);
  }
}

// These stops exit with status 0, unlike the time zone refusals, which exit with 1. Only the
// transcript tells a caller that nothing was upgraded.
TEST(Transcripts, PreconditionFailuresLeaveTheFolderAsItWas) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::vector<std::string> directories;
    const std::string& transcript;
  };
  const Case cases[] = {
      {"empty folder", {}, {}, kMissingFileTranscript},
      {"backup but no data file", {"QUORVANE.OLD"}, {}, kMissingFileTranscript},
      {"data file is a directory", {}, {"QUORVANE.CHP"}, kMissingFileTranscript},
      {"backup present", {"QUORVANE.CHP", "QUORVANE.OLD"}, {}, kBackupPresentTranscript},
      {"backup present in lower case",
       {"QUORVANE.CHP", "quorvane.old"},
       {},
       kBackupPresentTranscript},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    for (const std::string& name : c.files) folder.Write(name, RandomBytes(1380, 12));
    for (const std::string& name : c.directories) ::mkdir(folder.PathOf(name).c_str(), 0755);
    // Taken after the files and directories are made, so the comparison below covers names,
    // contents and anything the run might add.
    const auto before = folder.Snapshot();
    const RunResult run = RunUtility(folder.Path());
    EXPECT_EQ(run.output, c.transcript) << c.what;
    EXPECT_EQ(run.exit_status, 0) << c.what;
    EXPECT_EQ(folder.Snapshot(), before) << c.what;
  }
}

TEST(Transcripts, AReadOnlyOrUnreadableBackupCountsAsPresent) {
  for (const mode_t mode : {0444u, 0000u}) {
    ScratchFolder folder;
    folder.Write("QUORVANE.CHP", RandomBytes(1380, 13));
    // Empty as well as closed: the name alone must stop the run, whatever the backup holds and
    // whoever may read it.
    folder.Write("QUORVANE.OLD", {}, mode);
    const RunResult run = RunUtility(folder.Path());
    EXPECT_EQ(run.output, kBackupPresentTranscript) << std::oct << mode;
  }
}

TEST(Transcripts, DataFilesOfAnySizeConvertAsFarAsTheyGo) {
  // 1382 bytes: a file already in the version 1.4 layout is taken as version 1.2 once more.
  for (const std::size_t size : {0u, 100u, 1379u, 1380u, 1382u, 2000u}) {
    ScratchFolder folder;
    const std::vector<std::byte> data = RandomBytes(size, static_cast<unsigned>(size));
    folder.Write("QUORVANE.CHP", data);
    const RunResult run = RunUtility(folder.Path());
    EXPECT_EQ(run.output, kSuccessTranscript) << size;
    EXPECT_TRUE(IsConverted(folder, data)) << size;
  }
}

TEST(DayStamp, IsTheDayNumberOfTheLocalDate) {
  if (const std::string why = WhyTheClockCannotBeFaked(); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    const char* date;
    const char* zone;
    ConversionDay expected;
  };
  // The number is not a plain count of days: 29 February and 1 March 2004 share 4808. It passes
  // 32767 in 2080 and comes round to -32768, the lowest value sixteen signed bits hold. In the
  // last two cases the moment is the same, 23:30 UTC, but Tokyo is nine hours ahead, at 08:30 on 1
  // January, so 13143 becomes 13144.
  const Case cases[] = {
      {"1991-01-01 12:00:00", "UTC", 1},
      {"2004-02-29 12:00:00", "UTC", 4808},
      {"2004-03-01 12:00:00", "UTC", 4808},
      {"2026-12-22 12:00:00", "UTC", 13134},
      {"2080-10-07 12:00:00", "UTC", -32768},
      // The local time zone decides which day it is.
      {"2026-12-31 23:30:00", "UTC", 13143},
      {"2026-12-31 23:30:00 UTC", "Asia/Tokyo", 13144},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    const std::vector<std::byte> data = RandomBytes(1380, 15);
    folder.Write("QUORVANE.CHP", data);
    RunOptions options = AtDate(c.date);
    // Set for each case, so the time zone of the machine that runs the test has no say in the
    // expected day.
    options.environment.push_back(std::string("TZ=") + c.zone);
    const RunResult run = RunUtility(folder.Path(), options);
    EXPECT_EQ(run.output, kSuccessTranscript) << c.date;
    const std::vector<std::byte> written = folder.Read("QUORVANE.CHP");
    // An assertion, not an expectation: StampOf reads from the record, so a file of the wrong size
    // must end the test first.
    ASSERT_EQ(written.size(), kChpRecordV14Size) << c.date;
    EXPECT_EQ(StampOf(written), c.expected) << c.date << " in " << c.zone;
    // The stamp alone could be right in a damaged record, so all the bytes are compared as well.
    EXPECT_TRUE(written == Converted(data, c.expected)) << c.date << " in " << c.zone;
  }
}

}  // namespace
}  // namespace quorvane::testing
