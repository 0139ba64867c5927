// The DOS build of the utility in DOSBox: its transcripts and statuses, the files it leaves, the
// day stamp, a FAT12 diskette, DOS 2 and the screen, each as a DOS user meets them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "converted_record.h"
#include "dos_drive.h"
#include "dosbox_session.h"
#include "scratch_folder.h"
#include "transcripts.h"
#include "upgrade/conversion_day.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kToday[] = "2024-02-29 10:00:00";

// The check's lines end in CR LF on DOS, as every line of a DOS program does.
constexpr char kDoneLine[] =
    "done: QUORVANE.CHP is upgraded to version 1.4 already; QUORVANE.OLD keeps the version 1.2 "
    "data.\r\n";
constexpr char kStaleLine[] =
    "not ready: stale-backup: QUORVANE.OLD already exists, a stale backup beside a version 1.2 "
    "QUORVANE.CHP "
    "(1380 bytes) that is not its upgrade: move QUORVANE.OLD away, then run the upgrade again.\r\n";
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

  const std::vector<DosResult> runs =
      RunInDosBox(c.Root(),
                  {{"C:\\UP", "C:\\QVUPGRAD.EXE", {}, {}},
                   {"C:\\LOW", "C:\\QVUPGRAD.EXE", {}, {}},
                   {"C:\\EMPTY", "C:\\QVUPGRAD.EXE", {}, {}},
                   {"C:\\BOTH", "C:\\QVUPGRAD.EXE", {}, {}},
                   {"C:\\DIR", "C:\\QVUPGRAD.EXE", {}, {}},
                   // The second run in a folder finds the backup that the first one made.
                   {"C:\\UP", "C:\\QVUPGRAD.EXE", {}, {}}},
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
  const Day days[] = {{"1991-01-01 08:00:00", 1, 1, 1991}, {"1992-02-29 23:30:00", 2, 29, 1992},
                      {"1996-03-01 00:30:00", 3, 1, 1996}, {"2000-12-31 12:00:00", 12, 31, 2000},
                      {"2004-03-01 12:00:00", 3, 1, 2004}, {"2079-06-06 12:00:00", 6, 6, 2079}};
  for (const Day& day : days) {
    SCOPED_TRACE(day.when);
    DosDrive c;
    const std::vector<std::byte> data = RandomBytes(1380, 41);
    c.Write("W", "QUORVANE.CHP", data);
    const std::vector<DosResult> runs =
        RunInDosBox(c.Root(), {{"C:\\W", "C:\\QVUPGRAD.EXE", {}, {}}}, At(day.when));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].output, kSuccessTranscript);
    EXPECT_EQ(c.Read("W", "QUORVANE.CHP"),
              Converted(data, DayNumber(day.month, day.day, day.year)));
  }
}

TEST(DosUtility, ReadsTheCommandTailAsTheOtherHostsReadTheirWords) {
  SKIP_WITHOUT_DOSBOX();
  DosDrive c;
  const std::vector<std::byte> data = RandomBytes(1380, 51);
  c.Write("READY", "QUORVANE.CHP", data);
  c.Write("DONE", "QUORVANE.CHP", data);
  c.Write("DONE", "QUORVANE.OLD", data);
  c.Write("THERE", "QUORVANE.CHP", data);
  c.Folder("HERE");
  const std::vector<DosResult> runs =
      RunInDosBox(c.Root(),
                  {{"C:\\READY", "C:\\QVUPGRAD.EXE --check", {}, {}},
                   {"C:\\DONE", "C:\\QVUPGRAD.EXE --check", {}, {}},
                   {"C:\\HERE", "C:\\QVUPGRAD.EXE /?", {}, {}},
                   {"C:\\HERE", "C:\\QVUPGRAD.EXE -h", {}, {}},
                   {"C:\\HERE", "C:\\QVUPGRAD.EXE --version", {}, {}},
                   {"C:\\HERE", "C:\\QVUPGRAD.EXE --bogus", {}, {}},
                   {"C:\\HERE", "C:\\QVUPGRAD.EXE C:\\NOWHERE", {}, {}},
                   {"C:\\HERE", "C:\\QVUPGRAD.EXE ONE TWO", {}, {}},
                   // A folder named with its drive and path, and one relative to the current one.
                   {"C:\\HERE", "C:\\QVUPGRAD.EXE --check C:\\THERE", {}, {}},
                   {"C:\\", "C:\\QVUPGRAD.EXE THERE", {}, {}},
                   {"C:\\", "C:\\QVUPGRAD.EXE --check THERE", {}, {}}},
                  At(kToday));
  ASSERT_EQ(runs.size(), 11u);
  EXPECT_EQ(runs[0].output, "ready: QUORVANE.CHP would be upgraded to version 1.4.\r\n");
  EXPECT_EQ(runs[0].status, 0);
  EXPECT_EQ(c.Names("READY"), std::vector<std::string>{"QUORVANE.CHP"});
  // A backup that is a copy of the data file: the data file is no upgrade of it.
  EXPECT_EQ(runs[1].output, kStaleLine);
  EXPECT_EQ(runs[1].status, 1);
  EXPECT_EQ(c.Names("DONE"), (std::vector<std::string>{"QUORVANE.CHP", "QUORVANE.OLD"}));
  // Named by the command that a DOS user types.
  EXPECT_EQ(runs[2].output.rfind("Usage: QVUPGRAD [--check] [--log FILE] [FOLDER...]\r\n"
                                 "       QVUPGRAD --help | --version\r\n",
                                 0),
            0u);
  EXPECT_NE(runs[2].output.find("/?"), std::string::npos);
  EXPECT_EQ(runs[2].status, 0);
  EXPECT_EQ(runs[3].output, runs[2].output);
  EXPECT_EQ(runs[4].output, "QVUPGRAD " QUORVANE_VERSION_STRING
                            "\r\n"
                            "Copyright (c) 2026 the Quorvane developers.\r\n"
                            "License MIT: <https://opensource.org/licenses/MIT>.\r\n"
                            "This is free software: you are free to change and redistribute it.\r\n"
                            "There is NO WARRANTY, to the extent permitted by law.\r\n");
  EXPECT_EQ(runs[4].status, 0);
  // Command-line errors go to standard error, which DOS does not redirect: nothing in the file.
  for (const std::size_t i : {5u, 6u, 7u}) {
    EXPECT_EQ(runs[i].output, "") << i;
    EXPECT_EQ(runs[i].status, 2) << i;
  }
  EXPECT_EQ(runs[8].output, "ready: QUORVANE.CHP would be upgraded to version 1.4.\r\n");
  EXPECT_EQ(runs[8].status, 0);
  EXPECT_EQ(runs[9].output, kSuccessTranscript);
  EXPECT_EQ(runs[9].status, 0);
  EXPECT_EQ(c.Read("THERE", "QUORVANE.OLD"), data);
  EXPECT_EQ(c.Read("THERE", "QUORVANE.CHP"), Converted(data, kTodaysDay));
  EXPECT_EQ(runs[10].output, kDoneLine);
  EXPECT_EQ(runs[10].status, 3);
  EXPECT_TRUE(c.Names("HERE").empty());
}

// Several directories in one call, as on the other hosts: each line of the check names its
// directory, each transcript follows a line naming its directory, and /LOG keeps a record of
// each run with its date, time and status.
TEST(DosUtility, RunsSeveralDirectoriesInOneCallAndKeepsTheirRecordsInTheLog) {
  SKIP_WITHOUT_DOSBOX();
  DosDrive c;
  const std::vector<std::byte> data = RandomBytes(1380, 52);
  c.Write("A", "QUORVANE.CHP", data);
  c.Write("B", "QUORVANE.CHP", data);
  c.Folder("R");
  const std::vector<DosResult> runs =
      RunInDosBox(c.Root(),
                  {{"C:\\", "C:\\QVUPGRAD.EXE /CHECK A C:\\B", {}, {}},
                   {"C:\\", "C:\\QVUPGRAD.EXE /LOG C:\\R\\RUNS.LOG A C:\\B", {}, {}}},
                  At(kToday));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].output,
            "ready: A: QUORVANE.CHP would be upgraded to version 1.4.\r\n"
            "ready: C:\\B: QUORVANE.CHP would be upgraded to version 1.4.\r\n");
  EXPECT_EQ(runs[0].status, 0);
  const std::string both = "folder: A\r\n" + kSuccessTranscript + "folder: C:\\B\r\n" + kSuccessTranscript;
  EXPECT_EQ(runs[1].output, both);
  EXPECT_EQ(runs[1].status, 0);
  EXPECT_EQ(c.Read("A", "QUORVANE.CHP"), Converted(data, kTodaysDay));
  EXPECT_EQ(c.Read("B", "QUORVANE.CHP"), Converted(data, kTodaysDay));
  const std::vector<std::byte> log = c.Read("R", "RUNS.LOG");
  const std::string text(reinterpret_cast<const char*>(log.data()), log.size());
  // Each record: its date and time ("YYYY-MM-DD HH:MM:SS"), its status and its folder, then
  // the run's own words.
  const std::string first = " status 0 A\r\nfolder: A\r\n" + kSuccessTranscript;
  const std::string second = " status 0 C:\\B\r\nfolder: C:\\B\r\n" + kSuccessTranscript;
  ASSERT_EQ(text.size(), 19 + first.size() + 19 + second.size()) << text;
  const std::string first_stamp = text.substr(0, 19);
  const std::string second_stamp = text.substr(19 + first.size(), 19);
  EXPECT_EQ(text, first_stamp + first + second_stamp + second);
  for (const std::string& stamp : {first_stamp, second_stamp}) {
    // The day that DOS's clock says; the time goes on from the hour it was set to.
    EXPECT_EQ(stamp.substr(0, 11), std::string(kToday).substr(0, 11)) << stamp;
    EXPECT_EQ(std::string() + stamp[13] + stamp[16], "::") << stamp;
  }
}

// A FAT12 diskette as DOS writes it, read back with mtools: the upgrade there from another
// drive, the new file read-only and hidden like the old one; and a full diskette, where the
// write falls short and the run undoes and says so.
class Diskette {
 public:
  explicit Diskette(std::string path) : path_(std::move(path)) {
    Run("mkfs.fat -C " + path_ + " 360 >/dev/null");
  }
  const std::string& Path() const { return path_; }
  void Put(const std::string& name, const std::vector<std::byte>& bytes) const {
    const std::string local = path_ + ".put";
    WriteBytes(local, bytes);
    Run("mcopy -i " + path_ + " " + local + " ::" + name);
  }
  std::vector<std::byte> Get(const std::string& name) const {
    const std::string local = path_ + ".get";
    std::filesystem::remove(local);
    Run("mcopy -n -i " + path_ + " ::" + name + " " + local + " 2>/dev/null || true");
    return ReadBytes(local);
  }
  std::string Attributes(const std::string& name) const {
    return Output("mattrib -i " + path_ + " ::" + name);
  }
  void SetAttributes(const std::string& flags, const std::string& name) const {
    Run("mattrib -i " + path_ + " " + flags + " ::" + name);
  }
  std::string Listing() const { return Output("mdir -b -i " + path_ + " ::"); }
  void Label(const std::string& label) const { Run("mlabel -i " + path_ + " ::" + label); }
  // Leaves `bytes` free, in a file of its own.
  void FillLeaving(long bytes) const {
    const std::string free_line = Output("mdir -i " + path_ + " :: | grep 'bytes free'");
    std::string digits;
    for (const char ch : free_line) {
      if (ch >= '0' && ch <= '9') digits += ch;
    }
    Put("FILLER.BIN", std::vector<std::byte>(static_cast<std::size_t>(std::stol(digits) - bytes)));
  }

 private:
  static void Run(const std::string& command) {
    ASSERT_EQ(std::system(("MTOOLS_SKIP_CHECK=1 " + command).c_str()), 0) << command;
  }
  static std::string Output(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(("MTOOLS_SKIP_CHECK=1 " + command).c_str(), "r")) {
      char buffer[256];
      while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
      ::pclose(pipe);
    }
    return text;
  }
  std::string path_;
};

TEST(DosUtility, UpgradesOnADisketteAndUndoesWhenTheDisketteIsFull) {
  SKIP_WITHOUT_DOSBOX();
  if (std::system("command -v mcopy >/dev/null && command -v mkfs.fat >/dev/null") != 0) {
    GTEST_SKIP() << "mtools or dosfstools is not installed";
  }
  DosDrive c;
  const Diskette roomy(c.Scratch().PathOf("roomy.img"));
  const Diskette full(c.Scratch().PathOf("full.img"));
  const std::vector<std::byte> data = RandomBytes(1380, 61);
  roomy.Put("QUORVANE.CHP", data);
  roomy.SetAttributes("+r +h", "QUORVANE.CHP");
  full.Put("QUORVANE.CHP", data);
  // One cluster of 1024 bytes is left: the 1382 bytes of the new record do not fit.
  full.FillLeaving(1024);

  DosBoxSetup setup = At(kToday);
  setup.drive_a_image = roomy.Path();
  std::vector<DosResult> runs =
      RunInDosBox(c.Root(), {{"C:\\", "C:\\QVUPGRAD.EXE A:\\", {}, {}}}, setup);
  setup.drive_a_image = full.Path();
  const std::vector<DosResult> full_runs =
      RunInDosBox(c.Root(), {{"A:\\", "C:\\QVUPGRAD.EXE", {}, {}}}, setup);
  runs.insert(runs.end(), full_runs.begin(), full_runs.end());
  ASSERT_EQ(runs.size(), 2u);

  EXPECT_EQ(runs[0].output, kSuccessTranscript);
  EXPECT_EQ(runs[0].status, 0);
  EXPECT_EQ(roomy.Get("QUORVANE.OLD"), data);
  EXPECT_EQ(roomy.Get("QUORVANE.CHP"), Converted(data, kTodaysDay));
  // The old file keeps its attributes. DOSBox 0.74 cannot show the new one taking them: its
  // DOS leaves every file's attributes as they are when asked to set them.
  const std::string attributes = roomy.Attributes("QUORVANE.OLD");
  EXPECT_NE(attributes.find("HR"), std::string::npos) << attributes;

  EXPECT_EQ(runs[1].output, std::string(kBanner) + kRenaming + kUpdating +
                                "Could not write QUORVANE.CHP: error 61 (disk full).\r\n" +
                                kUnchanged);
  EXPECT_EQ(runs[1].status, 1);
  EXPECT_EQ(full.Get("QUORVANE.CHP"), data);
  EXPECT_EQ(full.Listing().find("QUORVANE.OLD"), std::string::npos) << full.Listing();
}

// A volume label lives in the root directory beside the files, and DOSBox, as MS-DOS, will not
// rename a file to its name: the upgrade is undone and says why. (DOSBox reports no label to a
// search, so its check cannot see it; FreeDOS's can, and the FreeDOS tests show that.)
TEST(DosUtility, AVolumeLabelNamedLikeTheBackupStopsTheRenameAndTheRunUndoes) {
  SKIP_WITHOUT_DOSBOX();
  if (std::system("command -v mlabel >/dev/null && command -v mkfs.fat >/dev/null") != 0) {
    GTEST_SKIP() << "mtools or dosfstools is not installed";
  }
  DosDrive c;
  const Diskette labelled(c.Scratch().PathOf("labelled.img"));
  const std::vector<std::byte> data = RandomBytes(1380, 65);
  labelled.Put("QUORVANE.CHP", data);
  labelled.Label("QUORVANEOLD");
  DosBoxSetup setup = At(kToday);
  setup.drive_a_image = labelled.Path();
  const std::vector<DosResult> runs =
      RunInDosBox(c.Root(), {{"A:\\", "C:\\QVUPGRAD.EXE", {}, {}}}, setup);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].output, Failure("Could not rename QUORVANE.CHP to QUORVANE.OLD: error 5 "
                                    "(access denied)."));
  EXPECT_EQ(runs[0].status, 1);
  EXPECT_EQ(labelled.Get("QUORVANE.CHP"), data);
  EXPECT_EQ(labelled.Listing().find("QUORVANE.OLD"), std::string::npos) << labelled.Listing();
}

// DOS 2 has no create-new, no commit and no sharing modes; the upgrade does without them.
TEST(DosUtility, UpgradesOnDos2) {
  SKIP_WITHOUT_DOSBOX();
  DosDrive c;
  const std::vector<std::byte> data = RandomBytes(1380, 71);
  c.Write("W", "QUORVANE.CHP", data);
  c.Write("BOTH", "QUORVANE.CHP", data);
  c.Write("BOTH", "QUORVANE.OLD", data);
  DosBoxSetup setup = At(kToday);
  setup.start_commands = {"VER SET 2 11"};
  const std::vector<DosResult> runs = RunInDosBox(c.Root(),
                                                  {{"C:\\W", "C:\\QVUPGRAD.EXE", {}, {}},
                                                   {"C:\\BOTH", "C:\\QVUPGRAD.EXE", {}, {}},
                                                   {"C:\\W", "C:\\QVUPGRAD.EXE --check", {}, {}},
                                                   {"C:\\", "VER", {}, {}}},
                                                  setup);
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_NE(runs[3].output.find("2.11"), std::string::npos) << runs[3].output;
  EXPECT_EQ(runs[0].output, kSuccessTranscript);
  EXPECT_EQ(runs[0].status, 0);
  EXPECT_EQ(c.Read("W", "QUORVANE.OLD"), data);
  EXPECT_EQ(c.Read("W", "QUORVANE.CHP"), Converted(data, kTodaysDay));
  EXPECT_EQ(runs[1].output, kBackupPresentTranscript);
  EXPECT_EQ(runs[2].output, kDoneLine);
  EXPECT_EQ(runs[2].status, 3);
}

// The screen after a run, as PROBE reads it back: cursor, rows, columns, then the cells.
struct Screen {
  int cursor_row = -1, cursor_column = -1, rows = 0, columns = 0;
  std::vector<std::byte> cells;

  explicit Screen(const std::vector<std::byte>& dump) {
    if (dump.size() < 4) return;
    cursor_row = std::to_integer<int>(dump[0]);
    cursor_column = std::to_integer<int>(dump[1]);
    rows = std::to_integer<int>(dump[2]);
    columns = std::to_integer<int>(dump[3]);
    cells.assign(dump.begin() + 4, dump.end());
  }
  // How many cells are not the one given.
  std::size_t CellsOtherThan(char character, int attribute) const {
    std::size_t other = 0;
    for (std::size_t i = 0; i + 1 < cells.size(); i += 2) {
      if (std::to_integer<char>(cells[i]) != character ||
          std::to_integer<int>(cells[i + 1]) != attribute) {
        ++other;
      }
    }
    return other;
  }
  // The characters of a row, without the blanks that end it.
  std::string Row(int row) const {
    std::string text;
    for (int column = 0; column < columns; ++column) {
      const std::size_t cell = static_cast<std::size_t>(row * columns + column) * 2;
      if (cell < cells.size()) text += std::to_integer<char>(cells[cell]);
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
};

// An upgrade blanks the whole screen in light grey on black and puts the cursor at the top left,
// on a VGA in 25 and 50 rows, an EGA in 43 and on a monochrome adapter, with its output redirected;
// a check leaves the screen alone.
TEST(DosUtility, AnUpgradeClearsTheWholeScreenAndACheckLeavesIt) {
  SKIP_WITHOUT_DOSBOX();
  struct Case {
    const char* machine;
    bool small_font;
    int rows;
  };
  for (const Case& screen : {Case{"svga_s3", false, 25}, Case{"svga_s3", true, 50},
                             Case{"ega", true, 43}, Case{"hercules", false, 25}}) {
    SCOPED_TRACE(std::string(screen.machine) + " " + std::to_string(screen.rows));
    DosDrive c;
    c.Write("W", "QUORVANE.CHP", RandomBytes(1380, 81));
    c.Write("CHECK", "QUORVANE.CHP", RandomBytes(1380, 82));
    fs::copy_file(DosTestProgram("PROBE.EXE"), c.Root() + "/PROBE.EXE");
    std::vector<std::string> before;
    if (screen.small_font) before.push_back("C:\\PROBE.EXE SMALLFONT");
    before.push_back("C:\\PROBE.EXE FILL");
    DosBoxSetup setup = At(kToday);
    setup.machine = screen.machine;
    const std::vector<DosResult> runs = RunInDosBox(
        c.Root(),
        {{"C:\\W", "C:\\QVUPGRAD.EXE", before, {"C:\\PROBE.EXE DUMP C:\\R\\UPGRADE.BIN"}},
         {"C:\\CHECK",
          "C:\\QVUPGRAD.EXE --check",
          before,
          {"C:\\PROBE.EXE DUMP C:\\R\\CHECK.BIN"}}},
        setup);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].output, kSuccessTranscript);

    const Screen upgraded(ReadBytes(c.Root() + "/R/UPGRADE.BIN"));
    EXPECT_EQ(upgraded.rows, screen.rows);
    EXPECT_EQ(upgraded.columns, 80);
    EXPECT_EQ(upgraded.cells.size(), static_cast<std::size_t>(screen.rows * 80 * 2));
    EXPECT_EQ(upgraded.CellsOtherThan(' ', 0x07), 0u);
    EXPECT_EQ(upgraded.cursor_row, 0);
    EXPECT_EQ(upgraded.cursor_column, 0);

    const Screen checked(ReadBytes(c.Root() + "/R/CHECK.BIN"));
    EXPECT_EQ(checked.cells.size(), static_cast<std::size_t>(screen.rows * 80 * 2));
    EXPECT_EQ(checked.CellsOtherThan('X', 0x1F), 0u);
    EXPECT_EQ(checked.cursor_row, screen.rows - 1);
  }
}

// A command-line error goes to standard error, which DOS shows on the screen whatever the
// redirection: each line starts at the left edge of a new row, as its CR LF leaves the cursor.
TEST(DosUtility, ShowsCommandLineErrorsOnTheScreenLineByLine) {
  SKIP_WITHOUT_DOSBOX();
  DosDrive c;
  c.Folder("W");
  fs::copy_file(DosTestProgram("PROBE.EXE"), c.Root() + "/PROBE.EXE");
  const std::vector<std::pair<std::string, std::string>> errors = {
      {"--bogus", "QVUPGRAD: unknown option '--bogus'"},
      {"/LOG", "QVUPGRAD: option '--log' needs a FILE"},
      {"C:\\NOWHERE", "QVUPGRAD: cannot enter folder 'C:\\NOWHERE': path not found"}};
  std::vector<DosCase> cases;
  for (const auto& [word, line] : errors) {
    const std::string n = std::to_string(cases.size());
    cases.push_back({"C:\\W",
                     "C:\\QVUPGRAD.EXE " + word,
                     {"CLS"},
                     {"C:\\PROBE.EXE DUMP C:\\R\\ERROR" + n + ".BIN"}});
  }
  const std::vector<DosResult> runs = RunInDosBox(c.Root(), cases, At(kToday));
  ASSERT_EQ(runs.size(), errors.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(errors[i].first);
    EXPECT_EQ(runs[i].status, 2);
    EXPECT_EQ(runs[i].output, "");
    const Screen screen(ReadBytes(c.Root() + "/R/ERROR" + std::to_string(i) + ".BIN"));
    EXPECT_EQ(screen.Row(0), errors[i].second);
    EXPECT_EQ(screen.Row(1), "Try 'QVUPGRAD --help'.");
    EXPECT_EQ(screen.Row(2), "");
    EXPECT_EQ(screen.cursor_row, 2);
    EXPECT_EQ(screen.cursor_column, 0);
  }
}

// Every interrupt vector that the program takes is put back before it ends: after an upgrade,
// a failed one, a check and a usage alike.
TEST(DosUtility, PutsBackEveryVectorItTook) {
  SKIP_WITHOUT_DOSBOX();
  DosDrive c;
  c.Write("W", "QUORVANE.CHP", RandomBytes(1380, 91));
  c.Write("DIR", "QUORVANE.CHP", RandomBytes(1380, 92));
  c.Folder("DIR/QUORVANE.OLD");
  fs::copy_file(DosTestProgram("PROBE.EXE"), c.Root() + "/PROBE.EXE");
  std::vector<DosCase> cases;
  for (const auto& [folder, command] :
       {std::pair{"C:\\W", "C:\\QVUPGRAD.EXE"}, std::pair{"C:\\DIR", "C:\\QVUPGRAD.EXE"},
        std::pair{"C:\\W", "C:\\QVUPGRAD.EXE --check"},
        std::pair{"C:\\W", "C:\\QVUPGRAD.EXE /?"}}) {
    const std::string n = std::to_string(cases.size());
    cases.push_back({folder,
                     command,
                     {"C:\\PROBE.EXE VECTORS C:\\R\\BEFORE" + n + ".BIN"},
                     {"C:\\PROBE.EXE VECTORS C:\\R\\AFTER" + n + ".BIN"}});
  }
  const std::vector<DosResult> runs = RunInDosBox(c.Root(), cases, At(kToday));
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].output, kSuccessTranscript);
  EXPECT_EQ(runs[1].status, 1);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const std::vector<std::byte> before =
        ReadBytes(c.Root() + "/R/BEFORE" + std::to_string(i) + ".BIN");
    EXPECT_EQ(before.size(), 12u) << i;
    EXPECT_EQ(ReadBytes(c.Root() + "/R/AFTER" + std::to_string(i) + ".BIN"), before) << i;
  }
}

// The program asks DOS for its code, its data and the room for its stack: where less memory is free,
// DOS does not start it at all, and nothing changes; in the 120 KB the DOS README asks for, it
// upgrades. PROBE stays resident and leaves only so much free.
TEST(DosUtility, StartsOnlyWithTheMemoryItNeeds) {
  SKIP_WITHOUT_DOSBOX();
  const std::vector<std::byte> data = RandomBytes(1380, 111);
  for (const auto& [kilobytes, upgrades] : {std::pair{"80", false}, std::pair{"120", true}}) {
    SCOPED_TRACE(std::string(kilobytes) + " KB free");
    DosDrive c;
    c.Write("W", "QUORVANE.CHP", data);
    fs::copy_file(DosTestProgram("PROBE.EXE"), c.Root() + "/PROBE.EXE");
    const std::vector<DosResult> runs = RunInDosBox(
        c.Root(),
        {{"C:\\W", "C:\\QVUPGRAD.EXE", {std::string("C:\\PROBE.EXE LEAVE ") + kilobytes}, {}}},
        At(kToday));
    ASSERT_EQ(runs.size(), 1u);
    if (upgrades) {
      EXPECT_EQ(runs[0].output, kSuccessTranscript);
      EXPECT_EQ(runs[0].status, 0);
      EXPECT_EQ(c.Read("W", "QUORVANE.CHP"), Converted(data, kTodaysDay));
    } else {
      EXPECT_EQ(runs[0].output, "");
      EXPECT_EQ(c.Names("W"), std::vector<std::string>{"QUORVANE.CHP"});
      EXPECT_EQ(c.Read("W", "QUORVANE.CHP"), data);
    }
  }
}

// QVSTACK.EXE is the utility with its stack measured: every kind of run, the deepest ones among
// them (an upgrade, one undone on a full diskette, the checks that compare both records), leaves
// its deepest use, which is held to the room the linker keeps for the stack less a margin for
// interrupt handlers of real machines and paths no run here takes.
TEST(DosUtility, KeepsItsStackClearOfItsData) {
  SKIP_WITHOUT_DOSBOX();
  if (std::system("command -v mcopy >/dev/null && command -v mkfs.fat >/dev/null") != 0) {
    GTEST_SKIP() << "mtools or dosfstools is not installed";
  }
  constexpr long kMargin = 4096;
  DosDrive c;
  const std::vector<std::byte> data = RandomBytes(1380, 101);
  c.Write("W", "QUORVANE.CHP", data);
  c.Write("READY", "QUORVANE.CHP", data);
  c.Write("STALE", "QUORVANE.CHP", data);
  c.Write("STALE", "QUORVANE.OLD", RandomBytes(1380, 102));
  c.Write("CUT", "QUORVANE.OLD", data);
  c.Write("CUT", "QUORVANE.CHP", Converted(data, kTodaysDay));
  c.Write("DIR", "QUORVANE.CHP", data);
  c.Folder("DIR/QUORVANE.OLD");
  c.Folder("EMPTY");
  const Diskette full(c.Scratch().PathOf("full.img"));
  full.Put("QUORVANE.CHP", data);
  full.FillLeaving(1024);
  fs::copy_file(DosTestProgram("QVSTACK.EXE"), c.Root() + "/QVSTACK.EXE");
  struct Run {
    std::string folder, words;
    int status;
  };
  const std::vector<Run> table = {
      {"C:\\READY", "--check", 0},
      {"C:\\W", "", 0},
      {"C:\\W", "--check", 3},
      {"C:\\W", "", 0},
      {"C:\\STALE", "--check", 1},
      {"C:\\STALE", "", 0},
      {"C:\\CUT", "--check", 3},
      {"C:\\DIR", "", 1},
      {"C:\\DIR", "--check", 1},
      {"C:\\EMPTY", "", 0},
      {"A:\\", "", 1},
      {"A:\\", "--check", 1},
      {"C:\\W", "/?", 0},
      {"C:\\W", "--version", 0},
      {"C:\\W", "--bogus", 2},
      {"C:\\W", "C:\\NOWHERE", 2},
  };
  std::vector<DosCase> cases;
  for (const Run& run : table) {
    cases.push_back({run.folder,
                     "C:\\QVSTACK.EXE " + run.words,
                     {},
                     {"COPY C:\\STACK.TXT C:\\STACK" + std::to_string(cases.size()) + ".TXT > NUL",
                      "DEL C:\\STACK.TXT"}});
  }
  DosBoxSetup setup = At(kToday);
  setup.drive_a_image = full.Path();
  const std::vector<DosResult> runs = RunInDosBox(c.Root(), cases, setup);
  ASSERT_EQ(runs.size(), table.size());
  EXPECT_EQ(runs[1].output, kSuccessTranscript);
  long deepest = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const std::string what = table[i].folder + " " + table[i].words;
    EXPECT_EQ(runs[i].status, table[i].status) << what << "\n" << runs[i].output;
    std::ifstream measured(c.Root() + "/STACK" + std::to_string(i) + ".TXT");
    long depth = -1, kept = -1;
    measured >> depth >> kept;
    ASSERT_TRUE(measured) << what << ": no measurement";
    EXPECT_LE(depth + kMargin, kept) << what;
    deepest = std::max(deepest, depth);
    std::printf("%-24s stack %5ld bytes of %ld kept\n", what.c_str(), depth, kept);
  }
  RecordProperty("deepest_stack_bytes", static_cast<int>(deepest));
}

}  // namespace
}  // namespace quorvane::testing
