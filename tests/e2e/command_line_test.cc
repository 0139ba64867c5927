// The command line as an administrator meets it: usage, version, rejected words, a folder named
// on the command line, and the dry run, each seen in its streams, its exit status and the folder.
#include "upgrade/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>

#include "e2e_support.h"
#include "printed_command.h"
#include "users.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

// Runs the utility with given words through RunWith and judges it by its two output streams, its
// exit status and the state of the folder before and after. StateOf records that state, and
// AgeEverything must run before it, because setting times is itself a change that it would see.
// The tests cover usage and version, rejected words, folders named as arguments, dry runs and, in
// a terminal, the clearing of the screen. ExpectCheckAnswer holds the rules common to dry runs,
// and ExpectCheckCase applies them to a folder prepared for one obstacle.
constexpr char kHint[] = "Try 'quorvane-upgrade --help'.";

// What a run could change of one entry. Times are compared after AgeEverything, so that a change
// shows even within the clock's granularity.
struct EntryState {
  // Holds the file type as well as the permission bits, so a file replaced by a directory or link
  // shows here.
  mode_t mode = 0;
  std::int64_t modified_ns = 0;
  // The system sets this time itself whenever contents, mode, owner or times change, so it also
  // shows a change that was undone or whose modification time was put back. The access time is not
  // kept, since reading a file may move it.
  std::int64_t changed_ns = 0;
  // Filled for regular files only; it stays empty for directories and links.
  std::vector<std::byte> bytes;
  bool operator==(const EntryState&) const = default;
};

// GoogleTest calls this to print a state when a comparison fails. It gives the length of the
// contents and not the bytes, so two entries of equal length may differ in content though their
// lengths print alike.
void PrintTo(const EntryState& entry, std::ostream* out) {
  *out << "mode " << std::oct << entry.mode << std::dec << ", modified " << entry.modified_ns
       << ", changed " << entry.changed_ns << ", " << entry.bytes.size() << " bytes";
}

std::int64_t Nanoseconds(const timespec& time) {
  // Widens the seconds before the multiplication, so that the product is computed in 64 bits. For
  // example, 2 seconds and 5 nanoseconds give 2000000005.
  return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

EntryState StateOfEntry(const std::string& path) {
  struct stat status {};
  // Uses lstat, so a link is described itself and not what it points to. A failure throws, because
  // a state left at its defaults could match another one and hide the problem.
  if (::lstat(path.c_str(), &status) != 0) throw std::runtime_error("cannot stat " + path);
  EntryState entry{status.st_mode, Nanoseconds(status.st_mtim), Nanoseconds(status.st_ctim), {}};
  if (S_ISREG(status.st_mode)) {
    std::ifstream in(path, std::ios::binary);
    for (char c; in.get(c);) entry.bytes.push_back(std::byte(static_cast<unsigned char>(c)));
  }
  return entry;
}

// The folder itself under ".", and each entry in it under its name.
std::map<std::string, EntryState> StateOf(const std::string& folder) {
  // The folder's own entry matters because adding, removing or renaming a file moves its
  // modification time, even if the names end up as they were. The key cannot clash with a real
  // entry, as the iterator skips the dot names.
  std::map<std::string, EntryState> state = {{".", StateOfEntry(folder)}};
  // Goes one level deep: a subfolder appears as an entry, without what is in it.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    state[name] = StateOfEntry(entry.path().string());
  }
  return state;
}

// Sets every entry's times, and the folder's, a day back.
void AgeEverything(const std::string& folder) {
  // The first element is the access time and the second the modification time. Links get the times
  // themselves and are not followed, which keeps the target of the -site link below untouched.
  const timespec day_ago[2] = {{std::time(nullptr) - 86400, 0}, {std::time(nullptr) - 86400, 0}};
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    ::utimensat(AT_FDCWD, entry.path().c_str(), day_ago, AT_SYMLINK_NOFOLLOW);
  }
  ::utimensat(AT_FDCWD, folder.c_str(), day_ago, 0);
}

// Puts a line end after each line, the last one included, as the expected output has it.
std::string Joined(std::span<const Text> lines) {
  std::string joined;
  for (const Text line : lines) joined.append(line.View()).append(InterfaceLineEnd());
  return joined;
}

// Built by the utility's own function, so comparisons with it test where the text goes, not its
// wording; the usage test pins the first line separately.
std::string Usage() { return Joined(UsageLines(kProgramName)); }

std::string Version() { return Joined(VersionLines()); }

// Sets the arguments and the capture of standard error over whatever the given options say, and
// keeps the rest, such as the user to run as.
RunResult RunWith(const std::string& folder, std::vector<std::string> arguments,
                  RunOptions options = {}) {
  options.arguments = std::move(arguments);
  options.error_output_captured = true;
  return RunUtility(folder, options);
}

// A folder that is ready for an upgrade, with everything in it dated a day back.
struct ReadyFolder {
  // The data member is declared below but already filled when this body runs. Ageing comes last,
  // since a later write would bring the times up to date again.
  ReadyFolder() {
    folder.Write("QUORVANE.CHP", data);
    AgeEverything(folder.Path());
  }
  ScratchFolder folder;
  std::vector<std::byte> data = RandomBytes(1380, 61);
};

TEST(CommandLine, UsageAndVersionGoToStandardOutputAndTouchNothing) {
  struct Case {
    std::vector<std::string> words;
    std::string output;
  };
  // Help wins over --check, and --version stops the reading of the words after it, so even an
  // unknown option there is no error.
  const std::vector<Case> cases = {
      {{"--help"}, Usage()},
      {{"-h"}, Usage()},
      {{"/?"}, Usage()},
      {{"--check", "--help"}, Usage()},
      {{"--version"}, Version()},
      {{"--version", "--bogus", "a", "b"}, Version()},
  };
  const std::string end = InterfaceLineEnd();
  ASSERT_EQ(Usage().rfind("Usage: quorvane-upgrade [--check] [--log FILE] [FOLDER...]" + end, 0),
            0u);
  // The GNU form: the name and version alone on the first line, then copyright and licence.
  const std::vector<std::string> version = InterfaceLines(Version());
  // Has to stop the test on failure, because the lines below index up to the fifth line.
  ASSERT_EQ(version.size(), 5u);
  EXPECT_EQ(version[0], "quorvane-upgrade " QUORVANE_VERSION_STRING);
  // The number is written out on purpose beside the macro above: a new version fails here until
  // this line is changed too.
  EXPECT_EQ(version[0], "quorvane-upgrade 1.4.0");
  EXPECT_EQ(version[1].rfind("Copyright (c) 2026 ", 0), 0u) << version[1];
  EXPECT_NE(version[2].find("MIT"), std::string::npos) << version[2];
  EXPECT_NE(version[4].find("NO WARRANTY"), std::string::npos) << version[4];
  for (const Case& c : cases) {
    ReadyFolder ready;
    // Taken from a folder that an upgrade could convert, so a run that went on to upgrade would be
    // noticed.
    const auto before = StateOf(ready.folder.Path());
    const RunResult run = RunWith(ready.folder.Path(), c.words);
    EXPECT_EQ(run.exit_status, 0) << Printed(c.words);
    EXPECT_EQ(run.output, c.output) << Printed(c.words);
    EXPECT_EQ(run.error_output, "") << Printed(c.words);
    EXPECT_EQ(StateOf(ready.folder.Path()), before) << Printed(c.words);
  }
}

TEST(CommandLine, WordsThatMakeNoCommandAreRejectedOnStandardErrorWithStatus2) {
  struct Case {
    std::vector<std::string> words;
    std::string first_line;
    // The system's explanation differs between platforms, so only the part before it is compared,
    // along with the fact that something follows.
    bool system_words_follow = false;  // the first line goes on with the system's own words
  };
  // In the cases with several folders, "." is ready for an upgrade; the unchanged state afterwards
  // shows that it was not begun before the bad word was found.
  const std::vector<Case> cases = {
      {{"--frobnicate"}, "quorvane-upgrade: unknown option '--frobnicate'"},
      {{"-x"}, "quorvane-upgrade: unknown option '-x'"},
      {{"--check", "-v"}, "quorvane-upgrade: unknown option '-v'"},
      {{"--check=yes"}, "quorvane-upgrade: option '--check' takes no value"},
      {{"--version=2"}, "quorvane-upgrade: option '--version' takes no value"},
      {{"--log"}, "quorvane-upgrade: option '--log' needs a FILE"},
      // Of several folders, one that cannot be entered stops them all before any is touched.
      {{".", "no-such-folder"}, "quorvane-upgrade: cannot enter folder 'no-such-folder': ", true},
      {{"--check", ".", "NOTES.TXT", "."},
       "quorvane-upgrade: cannot enter folder 'NOTES.TXT': ",
       true},
      {{"--log", "no-such-folder/run.log", "."},
       "quorvane-upgrade: cannot open the log 'no-such-folder/run.log': ",
       true},
      {{"NOTES.TXT"}, "quorvane-upgrade: cannot enter folder 'NOTES.TXT': ", true},
      {{"QUORVANE.CHP/"}, "quorvane-upgrade: cannot enter folder 'QUORVANE.CHP/': ", true},
      {{"no-such-folder"}, "quorvane-upgrade: cannot enter folder 'no-such-folder': ", true},
      {{"--check", "no-such-folder"},
       "quorvane-upgrade: cannot enter folder 'no-such-folder': ",
       true},
      {{"--", "--check"}, "quorvane-upgrade: cannot enter folder '--check': ", true},
      {{""}, "quorvane-upgrade: cannot enter folder '': ", true},
  };
  for (const Case& c : cases) {
    ReadyFolder ready;
    // A file of another name than the data file's, which on Windows means its folder.
    ready.folder.Write("NOTES.TXT", {});
    // Has to come after NOTES.TXT is written, which changes the folder after its ageing.
    const auto before = StateOf(ready.folder.Path());
    const RunResult run = RunWith(ready.folder.Path(), c.words);
    EXPECT_EQ(run.exit_status, 2) << Printed(c.words);
    EXPECT_EQ(run.output, "") << Printed(c.words);
    const std::vector<std::string> lines = InterfaceLines(run.error_output);
    // Exactly the error and the hint; it also guards the indexing below.
    ASSERT_EQ(lines.size(), 2u) << Printed(c.words) << "\n" << run.error_output;
    if (c.system_words_follow) {
      EXPECT_EQ(lines[0].substr(0, c.first_line.size()), c.first_line) << Printed(c.words);
      // A line equal to the expected start passes the comparison above, so this one demands that
      // the reason is really there.
      EXPECT_GT(lines[0].size(), c.first_line.size()) << "the system's words follow";
    } else {
      EXPECT_EQ(lines[0], c.first_line) << Printed(c.words);
    }
    EXPECT_EQ(lines[1], kHint) << Printed(c.words);
    EXPECT_EQ(StateOf(ready.folder.Path()), before) << Printed(c.words);
  }
}

TEST(CommandLine, AFolderOnTheCommandLineIsUpgradedAndTheWorkingFolderIsLeftAlone) {
  struct Case {
    std::string what;
    // The words are made by a function because the scratch paths are known only once both folders
    // exist.
    std::function<std::vector<std::string>(const ScratchFolder& working, const ScratchFolder&)>
        words;
  };
  const std::vector<Case> cases = {
      {"absolute", [](const auto&, const auto& target) { return std::vector{target.Path()}; }},
      {"relative",
       [](const auto&, const auto& target) {
         // Climbs from the working folder to its parent, so it relies on both scratch folders
         // lying side by side.
         return std::vector{"../" + fs::path(target.Path()).filename().string() + "/"};
       }},
      {"after --, a name that starts with -",
       [](const auto& working, const auto& target) {
         // Puts the link in the working folder, under a name that would be read as an option
         // without the -- before it.
         fs::create_directory_symlink(target.Path(), working.PathOf("-site"));
         return std::vector<std::string>{"--", "-site"};
       }},
  };
  for (const Case& c : cases) {
    ScratchFolder working;
    const std::vector<std::byte> working_data = RandomBytes(1380, 62);
    // The working folder is ready for an upgrade as well, with other data, so that a run in the
    // wrong place would convert it and be seen.
    working.Write("QUORVANE.CHP", working_data);
    ScratchFolder target;
    const std::vector<std::byte> target_data = RandomBytes(1380, 63);
    target.Write("QUORVANE.CHP", target_data);
    // Must come before the ageing and the snapshot, since making the words may add a link to the
    // working folder.
    const std::vector<std::string> words = c.words(working, target);
    AgeEverything(working.Path());
    const auto before = StateOf(working.Path());
    const RunResult run = RunWith(working.Path(), words);
    EXPECT_EQ(run.exit_status, 0) << c.what;
    EXPECT_EQ(run.output, kSuccessTranscript) << c.what;
    EXPECT_EQ(run.error_output, "") << c.what;
    EXPECT_TRUE(IsConverted(target, target_data)) << c.what;
    EXPECT_EQ(StateOf(working.Path()), before) << c.what;
  }
}

// The answers of a dry run, by exit status.
enum class Answer { kReady = 0, kNotReady = 1, kDone = 3 };

// How a dry run must answer: one "ready: " line and status 0, one "done: " line and status 3,
// or only "not ready: " lines and status 1; on standard output, with nothing changed.
void ExpectCheckAnswer(const RunResult& run, Answer answer, const std::string& what) {
  const std::vector<std::string> lines = InterfaceLines(run.output);
  EXPECT_EQ(run.error_output, "") << what;
  // Guards the use of the first line below. It leaves only this helper, so the calling test goes
  // on.
  ASSERT_FALSE(lines.empty()) << what;
  EXPECT_EQ(run.exit_status, static_cast<int>(answer)) << what << "\n" << run.output;
  if (answer != Answer::kNotReady) {
    EXPECT_EQ(lines.size(), 1u) << what << "\n" << run.output;
    EXPECT_EQ(lines[0].rfind(answer == Answer::kReady ? "ready: " : "done: ", 0), 0u)
        << what << "\n" << run.output;
    return;
  }
  // Several obstacles may be reported at once, so the number of lines is left open, but none of
  // them may be of another kind.
  for (const std::string& line : lines) {
    EXPECT_EQ(line.rfind("not ready: ", 0), 0u) << what << ": " << line;
  }
}

// True when some line holds every one of `words`.
bool SomeLineHolds(const std::string& output, const std::vector<std::string>& words) {
  const std::vector<std::string> lines = InterfaceLines(output);
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return std::all_of(words.begin(), words.end(), [&](const std::string& word) {
      return line.find(word) != std::string::npos;
    });
  });
}

struct CheckCase {
  std::string what;
  std::function<void(const ScratchFolder&)> prepare;
  Answer answer;
  // Words in one inner list must share a line; separate lists may be met by the same line or by
  // different ones.
  std::vector<std::vector<std::string>> lines_holding;  // for each, some line holds all its words
};

void ExpectCheckCase(const CheckCase& c, const RunOptions& options = {}) {
  ScratchFolder folder;
  c.prepare(folder);
  // Follows prepare, which writes files and may change modes, and precedes the snapshot.
  AgeEverything(folder.Path());
  const auto before = StateOf(folder.Path());
  const RunResult run = RunWith(folder.Path(), {"--check"}, options);
  ExpectCheckAnswer(run, c.answer, c.what);
  for (const std::vector<std::string>& words : c.lines_holding) {
    EXPECT_TRUE(SomeLineHolds(run.output, words)) << c.what << ": " << words.front() << "\n"
                                                  << run.output;
  }
  EXPECT_EQ(StateOf(folder.Path()), before) << c.what;
}

const std::vector<std::byte> kCheckedData = RandomBytes(1380, 64);

void WriteData(const ScratchFolder& folder) { folder.Write("QUORVANE.CHP", kCheckedData); }

TEST(CommandLine, CheckTellsEachObstacleAndChangesNothing) {
  const std::vector<CheckCase> cases = {
      {"ready",
       WriteData,
       Answer::kReady,
       {{"ready: QUORVANE.CHP would be upgraded to version 1.4."}}},
      {"no data file",
       [](const auto&) {},
       Answer::kNotReady,
       {{"not ready: no-data-file: QUORVANE.CHP file not found."}}},
      {"backup present",
       [](const auto& folder) {
         WriteData(folder);
         // The backup has the same bytes as the data file and is still reported as stale.
         folder.Write("QUORVANE.OLD", kCheckedData);
       },
       Answer::kNotReady,
       {{"not ready: stale-backup: QUORVANE.OLD already exists"}}},
      {"a directory in the way of the backup",
       [](const auto& folder) {
         WriteData(folder);
         fs::create_directory(folder.PathOf("QUORVANE.OLD"));
       },
       Answer::kNotReady,
       {{"QUORVANE.OLD", "directory"}}},
      {"two spellings of the data file",
       [](const auto& folder) {
         WriteData(folder);
         // Both spellings can exist only on a file system that tells letter cases apart.
         folder.Write("quorvane.chp", kCheckedData);
       },
       Answer::kNotReady,
       {{"QUORVANE.CHP"}, {"quorvane.chp"}}},
  };
  for (const CheckCase& c : cases) ExpectCheckCase(c);
}

TEST(CommandLine, CheckTellsAnOrdinaryUserOfAFolderTheyMayNotChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as nobody";
  if (!HaveProgram("setpriv")) GTEST_SKIP() << "setpriv (util-linux) is not installed";
  ExpectCheckCase({"a read-only folder",
                   [](const auto& folder) {
                     WriteData(folder);
                     // Gives the data file to the user who runs the check, so that the folder's
                     // mode, set next, is what stands in the way.
                     ASSERT_EQ(::chown(folder.PathOf("QUORVANE.CHP").c_str(), kNobody, kNobody), 0);
                     ::chmod(folder.Path().c_str(), 0555);
                   },
                   Answer::kNotReady,
                   {{"not ready: ", "folder"}}},
                  RunAs(kNobodyUser));
}

TEST(CommandLine, AnUpgradeThatCheckFoundReadySucceeds) {
  ReadyFolder ready;
  const auto before = StateOf(ready.folder.Path());
  ExpectCheckAnswer(RunWith(ready.folder.Path(), {"--check"}), Answer::kReady, "check");
  EXPECT_EQ(StateOf(ready.folder.Path()), before);
  // Uses the same folder that the check has just looked at, so the promise is tested on the very
  // files it was made for.
  const RunResult upgrade = RunWith(ready.folder.Path(), {});
  EXPECT_EQ(upgrade.exit_status, 0);
  EXPECT_EQ(upgrade.output, kSuccessTranscript);
  EXPECT_EQ(upgrade.error_output, "");
  EXPECT_TRUE(IsConverted(ready.folder, ready.data));
}

TEST(CommandLine, CheckLooksAtTheFolderNamedNotTheWorkingOne) {
  ReadyFolder ready;
  ScratchFolder empty;
  const auto ready_before = StateOf(ready.folder.Path());
  const auto empty_before = StateOf(empty.Path());
  // Each folder serves once as the working one and once as the named one, with opposite answers,
  // so a check that looked in the wrong place would fail both times. The option also stands once
  // before and once after the folder.
  const RunResult not_ready = RunWith(ready.folder.Path(), {"--check", empty.Path()});
  ExpectCheckAnswer(not_ready, Answer::kNotReady, "empty folder named");
  EXPECT_TRUE(
      SomeLineHolds(not_ready.output, {"not ready: no-data-file: QUORVANE.CHP file not found."}));
  ExpectCheckAnswer(RunWith(empty.Path(), {ready.folder.Path(), "--check"}), Answer::kReady,
                    "ready folder named");
  EXPECT_EQ(StateOf(ready.folder.Path()), ready_before);
  EXPECT_EQ(StateOf(empty.Path()), empty_before);
}

// In a terminal (script(1) gives the run one): only an upgrade clears the screen.
TEST(CommandLine, OnlyAnUpgradeClearsTheScreen) {
  if (!HaveProgram("script")) GTEST_SKIP() << "script (util-linux) is not installed";
  std::string utility;
  // The words are joined into one string because script takes its command that way; the space
  // after each also separates the arguments added later.
  for (const std::string& word : UtilityCommand()) utility += word + " ";
  const auto in_terminal = [&](const std::string& folder, const std::string& arguments) {
    return RunCommand({"script", "--quiet", "--return", "--command",
                       "ASAN_OPTIONS=detect_leaks=0 " + utility + arguments, "/dev/null"},
                      folder);
  };
  // The last word names a folder that does not exist, so a rejected folder is covered as well as a
  // rejected option.
  for (const std::string arguments : {"--help", "--version", "--bogus", "--check", "nowhere"}) {
    ReadyFolder ready;
    const RunResult run = in_terminal(ready.folder.Path(), arguments);
    // Without this, a run that printed nothing would pass the next check for the wrong reason.
    EXPECT_NE(run.output, "") << arguments;
    // Looks for the bare escape character, so any terminal sequence fails, not just one that
    // clears the screen.
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << arguments << "\n" << run.output;
  }
  ReadyFolder ready;
  const RunResult upgrade = in_terminal(ready.folder.Path(), "");
  // The counterpart to the loop: it shows that this way of running does let the sequences through,
  // without which their absence above would prove nothing.
  EXPECT_NE(upgrade.output.find("\x1b["), std::string::npos) << upgrade.output;
  EXPECT_TRUE(IsConverted(ready.folder, ready.data));
}

}  // namespace
}  // namespace quorvane::testing
