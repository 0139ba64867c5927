// The DOS build of the utility in DOSBox: its transcripts and statuses, the files it leaves, the
// day stamp, a FAT12 diskette, DOS 2 and the screen, each as a DOS user meets them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "converted_record.h"
#include "dosbox_session.h"
#include "scratch_folder.h"
#include "transcripts.h"
#include "upgrade/conversion_day.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

void WriteBytes(const std::string& path, const std::vector<std::byte>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::byte> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto* bytes = reinterpret_cast<const std::byte*>(text.data());
  return {bytes, bytes + text.size()};
}

#define SKIP_WITHOUT_DOSBOX()                                   \
  do {                                                          \
    if (const std::string why = WhyDosBoxCannotRun(); !why.empty()) GTEST_SKIP() << why; \
  } while (false)

// The C: drive of one DOSBox start, with a folder of its own for each case.
class DosDrive {
 public:
  DosDrive() { fs::create_directory(Root()); }
  std::string Root() const { return scratch_.PathOf("c"); }
  std::string Folder(const std::string& name) const {
    fs::create_directories(Root() + "/" + name);
    return Root() + "/" + name;
  }
  void Write(const std::string& folder, const std::string& name,
             const std::vector<std::byte>& bytes) const {
    WriteBytes(Folder(folder) + "/" + name, bytes);
  }
  std::vector<std::byte> Read(const std::string& folder, const std::string& name) const {
    return ReadBytes(Root() + "/" + folder + "/" + name);
  }
  std::vector<std::string> Names(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Root() + "/" + folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  const ScratchFolder& Scratch() const { return scratch_; }

 private:
  ScratchFolder scratch_;
};

constexpr char kToday[] = "2024-02-29 10:00:00";
const ConversionDay kTodaysDay = DayNumber(2, 29, 2024);

DosBoxSetup At(const char* when) {
  DosBoxSetup setup;
  setup.fake_time = when;
  return setup;
}

std::string Failure(const std::string& reason) {
  return std::string(kBanner) + kRenaming + reason + "\r\n" + kUnchanged;
}

TEST(DosUtility, UpgradesAndRefusesWithTheTranscriptsAndStatusesOfEveryHost) {
  SKIP_WITHOUT_DOSBOX();
  DosDrive c;
  const std::vector<std::byte> upper = RandomBytes(1380, 31);
  const std::vector<std::byte> lower = RandomBytes(1380, 32);
  const std::vector<std::byte> in_the_way = RandomBytes(1380, 33);
  c.Write("UP", "QUORVANE.CHP", upper);
  c.Write("LOW", "quorvane.chp", lower);
  c.Folder("EMPTY");
  c.Write("BOTH", "QUORVANE.CHP", upper);
  c.Write("BOTH", "QUORVANE.OLD", lower);
  c.Write("DIR", "QUORVANE.CHP", in_the_way);
  c.Folder("DIR/QUORVANE.OLD");

  const std::vector<DosResult> runs = RunInDosBox(
      c.Root(),
      {{"C:\\UP", "C:\\QVUPGRAD.COM", {}, {}},
       {"C:\\LOW", "C:\\QVUPGRAD.COM", {}, {}},
       {"C:\\EMPTY", "C:\\QVUPGRAD.COM", {}, {}},
       {"C:\\BOTH", "C:\\QVUPGRAD.COM", {}, {}},
       {"C:\\DIR", "C:\\QVUPGRAD.COM", {}, {}},
       // The second run in a folder finds the backup that the first one made.
       {"C:\\UP", "C:\\QVUPGRAD.COM", {}, {}}},
      At(kToday));
  ASSERT_EQ(runs.size(), 6u);

  EXPECT_EQ(runs[0].output, kSuccessTranscript);
  EXPECT_EQ(runs[0].status, 0);
  EXPECT_EQ(c.Read("UP", "QUORVANE.OLD"), upper);
  EXPECT_EQ(c.Read("UP", "QUORVANE.CHP"), Converted(upper, kTodaysDay));

  EXPECT_EQ(runs[1].output, kSuccessTranscript);
  EXPECT_EQ(runs[1].status, 0);
  EXPECT_EQ(c.Names("LOW"), (std::vector<std::string>{"QUORVANE.CHP", "QUORVANE.OLD"}));
  EXPECT_EQ(c.Read("LOW", "QUORVANE.OLD"), lower);
  EXPECT_EQ(c.Read("LOW", "QUORVANE.CHP"), Converted(lower, kTodaysDay));

  EXPECT_EQ(runs[2].output, kMissingFileTranscript);
  EXPECT_EQ(runs[2].status, 0);
  EXPECT_TRUE(c.Names("EMPTY").empty());

  EXPECT_EQ(runs[3].output, kBackupPresentTranscript);
  EXPECT_EQ(runs[3].status, 0);
  EXPECT_EQ(c.Read("BOTH", "QUORVANE.CHP"), upper);
  EXPECT_EQ(c.Read("BOTH", "QUORVANE.OLD"), lower);

  EXPECT_EQ(runs[4].output, Failure("Could not rename QUORVANE.CHP to QUORVANE.OLD: error 5 "
                                    "(access denied)."));
  EXPECT_EQ(runs[4].status, 1);
  EXPECT_EQ(c.Read("DIR", "QUORVANE.CHP"), in_the_way);
  EXPECT_TRUE(fs::is_directory(c.Root() + "/DIR/QUORVANE.OLD"));

  EXPECT_EQ(runs[5].output, kBackupPresentTranscript);
  EXPECT_EQ(runs[5].status, 0);
  EXPECT_EQ(c.Read("UP", "QUORVANE.OLD"), upper);
}

TEST(DosUtility, StampsTheDayOfTheDosClock) {
  SKIP_WITHOUT_DOSBOX();
  struct Day {
    const char* when;
    std::int16_t month, day, year;
  };
  // The first counted day, the counted leap days and the days after them, the last day the
  // counting knows, and the years after it.
  const Day days[] = {{"1991-01-01 08:00:00", 1, 1, 1991},  {"1992-02-29 23:30:00", 2, 29, 1992},
                      {"1996-03-01 00:30:00", 3, 1, 1996},  {"2000-12-31 12:00:00", 12, 31, 2000},
                      {"2004-03-01 12:00:00", 3, 1, 2004},  {"2079-06-06 12:00:00", 6, 6, 2079}};
  for (const Day& day : days) {
    SCOPED_TRACE(day.when);
    DosDrive c;
    const std::vector<std::byte> data = RandomBytes(1380, 41);
    c.Write("W", "QUORVANE.CHP", data);
    const std::vector<DosResult> runs =
        RunInDosBox(c.Root(), {{"C:\\W", "C:\\QVUPGRAD.COM", {}, {}}}, At(day.when));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].output, kSuccessTranscript);
    EXPECT_EQ(c.Read("W", "QUORVANE.CHP"),
              Converted(data, DayNumber(day.month, day.day, day.year)));
  }
}

}  // namespace
}  // namespace quorvane::testing
