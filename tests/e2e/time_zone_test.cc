// The local time zone: read before anything changes, never read where it could hold the folder
// half done, and never silently replaced by UTC.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "e2e_support.h"
#include "faked_clock.h"
#include "users.h"

namespace quorvane::testing {
namespace {

// 2026-12-24 12:00 UTC: already 25 December on Kiritimati (UTC+14).
constexpr char kNoon[] = "@1798113600";
// Noon plus Kiritimati's 14 hours is 26:00, that is 02:00 on the 25th, so the two expected stamps
// differ by a day. A run that fell back to UTC for that zone would write the stamp of the 24th and
// fail IsConvertedWith.
const ConversionDay kUtcDay = DayNumber(12, 24, 2026);
const ConversionDay kKiritimatiDay = DayNumber(12, 25, 2026);
constexpr char kZoneFolder[] = "/usr/share/zoneinfo";

// is_regular_file follows links, so a zone that is a link to another zone's file counts as
// present. The tests that need a real zone skip where this is false, as on a machine without zone
// data.
bool HaveZone(const std::string& zone) {
  return std::filesystem::is_regular_file(std::string(kZoneFolder) + "/" + zone);
}

// A run at noon UTC on 24 December 2026 with these words in the environment.
RunOptions AtNoonWith(std::vector<std::string> environment) {
  RunOptions options = AtDate(kNoon);
  // Appended, not assigned, so whatever AtDate put into the environment stays in force beside the
  // case's own words.
  options.environment.insert(options.environment.end(), environment.begin(), environment.end());
  // Captured so that a failing transcript comparison can print it.
  options.error_output_captured = true;
  return options;
}

// The exact count of two entries makes a leftover temporary file a failure. Each contains comes
// before its at, which would throw on a missing name. The backup must hold the original bytes, and
// the new file those bytes converted with `day`, so a right conversion under the wrong date is
// false too.
bool IsConvertedWith(const ScratchFolder& folder, const std::vector<std::byte>& data,
                     ConversionDay day) {
  const auto snapshot = folder.Snapshot();
  return snapshot.size() == 2 && snapshot.contains("QUORVANE.OLD") &&
         snapshot.at("QUORVANE.OLD") == data && snapshot.contains("QUORVANE.CHP") &&
         snapshot.at("QUORVANE.CHP") == Converted(data, day);
}

// The whole output of a refused upgrade, with CRLF line ends. The tests compare it for equality,
// so one extra line, such as the one that announces the renaming, fails them.
std::string RefusalOf(const std::string& reason) {
  return std::string(kBanner) + reason +
         "\r\nSet TZ to a time zone this system has, or to a rule such as UTC0, then run the "
         "upgrade again.\r\nNothing was changed.\r\nProgram Aborted...\r\n";
}

TEST(TimeZone, AZoneThatNeedsNoFileIsNeverRefused) {
  if (const std::string why = WhyTheClockCannotBeFaked(); !why.empty()) GTEST_SKIP() << why;
  ScratchFolder no_zone_data;  // TZDIR with no zones at all, as in a bare container
  struct Case {
    std::vector<std::string> environment;
    ConversionDay day;
  };
  // In a POSIX rule the offset is what is added to local time to get UTC, so <+14>-14 lies 14
  // hours ahead of UTC and is already on the 25th. EST5EDT is five hours behind in December:
  // 07:00, still the 24th. With TZDIR empty, the rule and plain UTC must both work without a zone
  // file.
  const Case cases[] = {
      {{"TZ=UTC0"}, kUtcDay},
      {{"TZ=<+14>-14"}, kKiritimatiDay},
      {{"TZ=EST5EDT,M3.2.0,M11.1.0", "TZDIR=" + no_zone_data.Path()}, kUtcDay},
      {{"TZ=UTC", "TZDIR=" + no_zone_data.Path()}, kUtcDay},
      {{"TZ="}, kUtcDay},
      {{"TZ=:"}, kUtcDay},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case: the QUORVANE.OLD that one upgrade leaves would make the next
    // run stop at the backup.
    ScratchFolder folder;
    const std::vector<std::byte> data = RandomBytes(1380, 80);
    folder.Write("QUORVANE.CHP", data);
    const RunResult run = RunUtility(folder.Path(), AtNoonWith(c.environment));
    EXPECT_EQ(run.output, kSuccessTranscript) << c.environment.front() << run.error_output;
    EXPECT_EQ(run.exit_status, 0) << c.environment.front();
    // The success transcript is the same whatever the day, so only this comparison shows which
    // zone the run used.
    EXPECT_TRUE(IsConvertedWith(folder, data, c.day)) << c.environment.front();
  }
}

TEST(TimeZone, AZoneFileIsStampedByItsOwnDay) {
  if (const std::string why = WhyTheClockCannotBeFaked(); !why.empty()) GTEST_SKIP() << why;
  if (!HaveZone("Pacific/Kiritimati")) GTEST_SKIP() << "no zone data for Pacific/Kiritimati";
  // The first form is a name looked up among the system's zones, the second a path after a colon.
  // Both lead to the same file and so to the same stamp.
  for (const char* zone : {"TZ=Pacific/Kiritimati", "TZ=:/usr/share/zoneinfo/Pacific/Kiritimati"}) {
    ScratchFolder folder;
    const std::vector<std::byte> data = RandomBytes(1380, 81);
    folder.Write("QUORVANE.CHP", data);
    const RunResult run = RunUtility(folder.Path(), AtNoonWith({zone}));
    EXPECT_EQ(run.output, kSuccessTranscript) << zone;
    EXPECT_TRUE(IsConvertedWith(folder, data, kKiritimatiDay)) << zone;
  }
}

TEST(TimeZone, AZoneFileThatCannotBeReadIsARefusalThatNamesItAndChangesNothing) {
  if (!HaveProgram("faketime")) GTEST_SKIP() << "faketime is not installed";
  ScratchFolder zones;
  zones.Write("NotAZone", RandomBytes(100, 82));
  // The C library cannot use a zone file that ends before what its header announces.
  zones.Write("MagicOnly", {std::byte{'T'}, std::byte{'Z'}, std::byte{'i'}, std::byte{'f'}});
  struct Case {
    std::vector<std::string> environment;
    std::string reason;
  };
  std::vector<Case> cases = {
      {{"TZ=Pacific/Kiritimati", "TZDIR=" + zones.Path()},
       "Could not read the local time zone file " + zones.PathOf("Pacific/Kiritimati") +
           ": error 2 (No such file or directory)."},
      {{"TZ=:" + zones.PathOf("NotAZone")},
       "The local time zone file " + zones.PathOf("NotAZone") + " is not a time zone file."},
      {{"TZ=" + zones.Path()},
       "The local time zone file " + zones.Path() + " is not a time zone file."},
      {{"TZ=" + zones.PathOf("MagicOnly")},
       "The local time zone file " + zones.PathOf("MagicOnly") + " is not a time zone file."},
  };
  if (HaveZone("Pacific/Kiritimati")) {
    std::filesystem::copy_file(std::string(kZoneFolder) + "/Pacific/Kiritimati",
                               zones.PathOf("Truncated"));
    std::filesystem::resize_file(zones.PathOf("Truncated"),
                                 std::filesystem::file_size(zones.PathOf("Truncated")) / 2);
    cases.push_back(
        {{"TZ=" + zones.PathOf("Truncated")},
         "The local time zone file " + zones.PathOf("Truncated") + " is not a time zone file."});
    // A zone file's start, then 8 GiB (a hole): no zone file is so large, and none is read whole.
    std::filesystem::copy_file(std::string(kZoneFolder) + "/Pacific/Kiritimati",
                               zones.PathOf("Huge"));
    std::filesystem::resize_file(zones.PathOf("Huge"), std::uintmax_t{8} << 30);
    cases.push_back(
        {{"TZ=" + zones.PathOf("Huge")},
         "The local time zone file " + zones.PathOf("Huge") + " is not a time zone file."});
  }
  for (const Case& c : cases) {
    for (const bool check : {false, true}) {
      ScratchFolder folder;
      const std::vector<std::byte> data = RandomBytes(1380, 83);
      folder.Write("QUORVANE.CHP", data);
      RunOptions options = AtNoonWith(c.environment);
      if (check) options.arguments = {"--check"};
      const RunResult run = RunUtility(folder.Path(), options);
      EXPECT_EQ(run.exit_status, 1) << c.reason;
      if (check) {
        EXPECT_NE(run.output.find("not ready: time-zone: " + c.reason), std::string::npos)
            << run.output;
      } else {
        EXPECT_EQ(run.output, RefusalOf(c.reason));
      }
      EXPECT_TRUE(IsUnchanged(folder, data)) << c.reason;
    }
  }
}

TEST(TimeZone, AZoneFileThisUserMayNotReadIsARefusal) {
  // Root is needed twice: for the chown calls below and for setpriv to change to the other user.
  if (::geteuid() != 0) GTEST_SKIP() << "giving the folder to another user needs root";
  if (!HaveProgram("setpriv")) GTEST_SKIP() << "setpriv is not installed";
  if (!HaveZone("Pacific/Kiritimati")) GTEST_SKIP() << "no zone data for Pacific/Kiritimati";
  ScratchFolder zones;
  // A copy, so that its mode can be closed without touching the system's own zone file. It belongs
  // to root, and with mode 0600 the plain user the run becomes cannot open it.
  std::filesystem::copy_file(std::string(kZoneFolder) + "/Pacific/Kiritimati",
                             zones.PathOf("Closed"));
  ::chmod(zones.PathOf("Closed").c_str(), 0600);
  ScratchFolder folder;
  const std::vector<std::byte> data = RandomBytes(1380, 84);
  folder.Write("QUORVANE.CHP", data);
  // The run's user gets the folder and the data file, which leaves the zone file as the one thing
  // that user cannot reach. Otherwise the run could stop over the folder and the test would not
  // show what it is for.
  ASSERT_EQ(::chown(folder.Path().c_str(), kUser, kUser), 0);
  ASSERT_EQ(::chown(folder.PathOf("QUORVANE.CHP").c_str(), kUser, kUser), 0);
  // The clock stays real here: a refusal writes no stamp, so the day does not matter.
  RunOptions options = RunAs(kPlainUser);
  options.environment = {"TZ=:" + zones.PathOf("Closed")};
  const RunResult run = RunUtility(folder.Path(), options);
  EXPECT_EQ(run.exit_status, 1);
  // The number is 5, although Linux's errno for "Permission denied" is 13, so the message does not
  // carry the raw errno.
  EXPECT_EQ(run.output, RefusalOf("Could not read the local time zone file " +
                                  zones.PathOf("Closed") + ": error 5 (Permission denied)."));
  EXPECT_TRUE(IsUnchanged(folder, data));
}

// Without TZ the zone is /etc/localtime's, in a mount namespace of the run's own where /etc
// holds only what the case puts there.
TEST(TimeZone, WithoutTzNoLocaltimeIsUtcAndOneThatLeadsNowhereIsARefusal) {
  if (::geteuid() != 0) GTEST_SKIP() << "a mount namespace needs root";
  if (const std::string why = WhyTheClockCannotBeFaked(); !why.empty()) GTEST_SKIP() << why;
  if (!HaveProgram("unshare")) GTEST_SKIP() << "unshare is not installed";
  if (!HaveZone("Pacific/Kiritimati")) GTEST_SKIP() << "no zone data for Pacific/Kiritimati";
  // A trial of the mount the cases depend on, so that a container which forbids it skips the test
  // instead of failing it. The tmpfs lives in the namespace of this one command and goes with it;
  // the machine's own /etc is not covered.
  if (RunCommand({"unshare", "-m", "sh", "-c", "mount -t tmpfs none /etc"}).exit_status != 0) {
    GTEST_SKIP() << "this machine does not allow a tmpfs on /etc in a mount namespace";
  }
  struct Case {
    const char* what;
    const char* localtime;  // the shell words that make /etc/localtime
    // Set where the upgrade must go through with this stamp, and `reason` is then null. Empty
    // where the run must be refused, and `reason` must then be given, since RefusalOf builds a
    // string from it.
    std::optional<ConversionDay> day;
    const char* reason;
  };
  // The new /etc starts empty, so "true" leaves it without a localtime, which must mean UTC. A
  // link to a missing file is different: a zone was chosen but cannot be read, so the run must
  // refuse.
  const Case cases[] = {
      {"none", "true", kUtcDay, nullptr},
      {"a zone", "ln -s /usr/share/zoneinfo/Pacific/Kiritimati /etc/localtime", kKiritimatiDay,
       nullptr},
      {"a link that leads nowhere",
       "ln -s /usr/share/zoneinfo/No/Such /etc/localtime",
       {},
       "Could not read the local time zone file /etc/localtime: error 2 (No such file or "
       "directory)."},
      {"a FIFO",
       "mkfifo /etc/localtime",
       {},
       "The local time zone file /etc/localtime is not a time zone file."},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    const std::vector<std::byte> data = RandomBytes(1380, 87);
    folder.Write("QUORVANE.CHP", data);
    // faketime reads the zone itself (date -d), so it starts outside the namespace.
    RunOptions options = AtNoonWith({});
    // sh takes the last "sh" as its $0, and the words that follow become "$@", which exec runs in
    // its place. The && chain keeps the utility from starting if the mount or the localtime
    // command fails. TZ is removed inside, just before the run, so that no inherited value hides
    // /etc/localtime.
    options.wrapper.insert(
        options.wrapper.end(),
        {"unshare", "-m", "sh", "-c",
         std::string("mount -t tmpfs none /etc && ") + c.localtime + " && exec \"$@\"", "sh"});
    // A run that stalled on the FIFO would be ended: TERM, then KILL.
    options.wrapper.insert(options.wrapper.end(), {"env", "-u", "TZ", "timeout", "-k", "3", "10"});
    const RunResult run = RunUtility(folder.Path(), options);
    if (c.day) {
      EXPECT_EQ(run.output, kSuccessTranscript) << c.what << run.error_output;
      EXPECT_TRUE(IsConvertedWith(folder, data, *c.day)) << c.what;
    } else {
      EXPECT_EQ(run.output, RefusalOf(c.reason)) << c.what;
      EXPECT_EQ(run.exit_status, 1) << c.what;
      EXPECT_TRUE(IsUnchanged(folder, data)) << c.what;
    }
  }
}

// A FIFO would hold the C library's read of it for ever. The run may not start on the folder
// while it waits, and a TERM sent meanwhile must end it.
TEST(TimeZone, AFifoAsTheZoneFileNeitherStallsTheRunNorHoldsTheFolderHalfDone) {
  if (!HaveProgram("timeout")) GTEST_SKIP() << "timeout is not installed";
  ScratchFolder zones;
  // Nothing opens this FIFO for writing, so an ordinary open for reading would block.
  ASSERT_EQ(::mkfifo(zones.PathOf("fifo").c_str(), 0644), 0);
  ScratchFolder folder;
  const std::vector<std::byte> data = RandomBytes(1380, 85);
  folder.Write("QUORVANE.CHP", data);
  RunOptions options;
  // TERM after five seconds; KILL three seconds later where TERM is held.
  options.wrapper = {"timeout", "-k", "3", "5"};
  options.environment = {"TZ=:" + zones.PathOf("fifo")};
  const RunResult run = RunUtility(folder.Path(), options);
  // Status 1 is the utility's own refusal. Had timeout needed to step in, it would have reported
  // 124 after TERM or 137 after KILL.
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, RefusalOf("The local time zone file " + zones.PathOf("fifo") +
                                  " is not a time zone file."));
  EXPECT_TRUE(IsUnchanged(folder, data));
}

// The log stamps each record in the zone's local time; where the zone cannot be had, the run is
// refused as above and its record is stamped in UTC rather than lost, a FIFO holding neither.
TEST(TimeZone, TheLogStampsItsRecordInTheZoneOrInUtcWhereTheZoneCannotBeHad) {
  if (const std::string why = WhyTheClockCannotBeFaked(); !why.empty()) GTEST_SKIP() << why;
  if (!HaveProgram("timeout")) GTEST_SKIP() << "timeout is not installed";
  ScratchFolder zones;
  zones.Write("NotAZone", RandomBytes(100, 87));
  ASSERT_EQ(::mkfifo(zones.PathOf("fifo").c_str(), 0644), 0);
  struct Case {
    std::string zone;
    std::string stamp;  // the record's date and its hour and minute
    int status;
  };
  std::vector<Case> cases = {
      {"TZ=UTC0", "2026-12-24 12:00", 0},
      {"TZ=<+14>-14", "2026-12-25 02:00", 0},
      {"TZ=EST5EDT,M3.2.0,M11.1.0", "2026-12-24 07:00", 0},
      {"TZ=:" + zones.PathOf("NotAZone"), "2026-12-24 12:00", 1},
  };
  if (HaveZone("Pacific/Kiritimati"))
    cases.push_back({"TZ=Pacific/Kiritimati", "2026-12-25 02:00", 0});
  for (const Case& c : cases) {
    ScratchFolder folder;
    folder.Write("QUORVANE.CHP", RandomBytes(1380, 88));
    ScratchFolder logs;
    RunOptions options = AtNoonWith({c.zone});
    options.arguments = {"--check", "--log", logs.PathOf("upgrade.log")};
    const RunResult run = RunUtility(folder.Path(), options);
    EXPECT_EQ(run.exit_status, c.status) << c.zone << "\n" << run.output << run.error_output;
    ASSERT_TRUE(logs.Contains("upgrade.log")) << c.zone;
    const std::vector<std::byte> bytes = logs.Read("upgrade.log");
    const std::string log(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_EQ(log.substr(0, c.stamp.size()), c.stamp) << c.zone << "\n" << log;
    EXPECT_NE(log.find(" status " + std::to_string(c.status) + " "), std::string::npos) << log;
  }
  // faketime itself reads TZ, and waits on a FIFO for ever: this run keeps the real clock.
  ScratchFolder folder;
  folder.Write("QUORVANE.CHP", RandomBytes(1380, 88));
  ScratchFolder logs;
  RunOptions options;
  options.wrapper = {"timeout", "-k", "3", "10"};
  options.environment = {"TZ=:" + zones.PathOf("fifo")};
  options.arguments = {"--check", "--log", logs.PathOf("upgrade.log")};
  const RunResult run = RunUtility(folder.Path(), options);
  EXPECT_EQ(run.exit_status, 1) << run.output;
  ASSERT_TRUE(logs.Contains("upgrade.log"));
  const std::vector<std::byte> bytes = logs.Read("upgrade.log");
  const std::string log(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  EXPECT_EQ(log.substr(19, std::string(" status 1 ").size()), " status 1 ") << log;
}

// One descriptor short, the C library would convert by UTC without a word: every limit gives
// the day of the zone or a refusal before any change, and the check foretells which.
TEST(TimeZone, EveryOpenFileLimitGivesTheRightStampOrChangesNothingAsTheCheckForetells) {
  if (const std::string why = WhyTheClockCannotBeFaked(); !why.empty()) GTEST_SKIP() << why;
  if (!HaveProgram("prlimit")) GTEST_SKIP() << "prlimit is not installed";
  if (!HaveZone("Pacific/Kiritimati")) GTEST_SKIP() << "no zone data for Pacific/Kiritimati";
  bool some_run_converted = false;
  // A limit of 3 leaves room for descriptors 0 to 2 alone; 10 adds the numbers 3 to 9. Somewhere
  // between, the run goes from refused to converted.
  for (int limit = 3; limit <= 10; ++limit) {
    const std::string what = "--nofile=" + std::to_string(limit);
    const std::vector<std::byte> data = RandomBytes(1380, 86);
    // Two folders with the same bytes: the upgrade changes its own, so the check needs an
    // untouched twin to judge the same starting state.
    ScratchFolder checked;
    checked.Write("QUORVANE.CHP", data);
    ScratchFolder upgraded;
    upgraded.Write("QUORVANE.CHP", data);
    RunOptions options = AtNoonWith({"TZ=Pacific/Kiritimati"});
    // Added behind the words that fake the clock, so the limit falls on the utility and not on
    // faketime's own start.
    options.wrapper.insert(options.wrapper.end(), {"prlimit", what, "--"});
    const RunResult run = RunUtility(upgraded.Path(), options);
    options.arguments = {"--check"};
    const RunResult check = RunUtility(checked.Path(), options);

    // A run that silently used UTC would carry the stamp of the 24th: not converted by this
    // measure, and not unchanged either, so the first expectation below catches it.
    const bool converted = IsConvertedWith(upgraded, data, kKiritimatiDay);
    // Refused before any change: it never began to rename.
    const bool refused =
        IsUnchanged(upgraded, data) && run.output.find(kRenaming) == std::string::npos;
    EXPECT_TRUE(converted || refused) << what << "\n" << run.output;
    // Holds in both directions: the check may not promise an upgrade that is then refused, nor
    // warn of one that goes through.
    EXPECT_EQ(check.exit_status == 0, converted) << what << "\n" << check.output << run.output;
    EXPECT_TRUE(IsUnchanged(checked, data)) << what;
    some_run_converted = some_run_converted || converted;
  }
  // Without this the test would pass even if every limit ended in a refusal, and the stamp would
  // never have been tried.
  EXPECT_TRUE(some_run_converted) << "no limit up to 10 let the upgrade through";
}

}  // namespace
}  // namespace quorvane::testing
