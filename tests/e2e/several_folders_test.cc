// Several folders in one call: each is run exactly as a call with that one folder runs it, and
// what is said names the folder; the exit status is the table's; a log keeps each run whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "strace_support.h"

namespace quorvane::testing {
namespace {

// Puts a folder into one state; `seed` makes its data.
struct State {
  const char* name;
  std::function<void(const ScratchFolder&, unsigned seed)> prepare;
};

const State kReady = {"ready", [](const ScratchFolder& folder, unsigned seed) {
                        folder.Write("QUORVANE.CHP", RandomBytes(1380, seed));
                      }};
const State kDone = {"done", [](const ScratchFolder& folder, unsigned seed) {
                       folder.Write("QUORVANE.CHP", RandomBytes(1380, seed));
                       ASSERT_EQ(RunUtility(folder.Path()).exit_status, 0);
                     }};
const State kStale = {"stale", [](const ScratchFolder& folder, unsigned seed) {
                        folder.Write("QUORVANE.CHP", RandomBytes(1380, seed));
                        folder.Write("QUORVANE.OLD", RandomBytes(1380, seed + 1000));
                      }};
const State kMissing = {"missing", [](const ScratchFolder&, unsigned) {}};
const State kLinked = {"linked", [](const ScratchFolder& folder, unsigned seed) {
                         folder.Write("data", RandomBytes(1380, seed));
                         ASSERT_EQ(::symlink("data", folder.PathOf("QUORVANE.CHP").c_str()), 0);
                       }};

// Two sets of folders in the same states: one run in one call, one by a call each.
struct Sets {
  explicit Sets(const std::vector<State>& states) {
    for (std::size_t i = 0; i < states.size(); ++i) {
      together.emplace_back(std::make_unique<ScratchFolder>());
      apart.emplace_back(std::make_unique<ScratchFolder>());
      states[i].prepare(*together.back(), static_cast<unsigned>(200 + i));
      states[i].prepare(*apart.back(), static_cast<unsigned>(200 + i));
    }
  }
  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (const auto& folder : together) paths.push_back(folder->Path());
    return paths;
  }
  std::vector<std::unique_ptr<ScratchFolder>> together;
  std::vector<std::unique_ptr<ScratchFolder>> apart;
};

RunResult RunWith(const std::vector<std::string>& words, const std::string& where = ".") {
  RunOptions options;
  options.arguments = words;
  options.error_output_captured = true;
  return RunUtility(where, options);
}

// A check's line of one folder, as a call with several names the folder in it.
std::string Labelled(const std::string& line, const std::string& folder) {
  for (const std::string prefix : {"ready: ", "done: ", "not ready: "}) {
    if (line.rfind(prefix, 0) == 0) return prefix + folder + ": " + line.substr(prefix.size());
  }
  return "no prefix: " + line;
}

TEST(SeveralFolders, ACheckSaysWhatACheckOfEachSaysWithItsFolderNamed) {
  const Sets sets({kReady, kDone, kStale, kMissing, kLinked, kReady});
  std::vector<std::string> words = {"--check"};
  std::string expected;
  for (std::size_t i = 0; i < sets.apart.size(); ++i) {
    words.push_back(sets.together[i]->Path());
    const RunResult alone = RunWith({"--check", sets.apart[i]->Path()});
    for (const std::string& line : InterfaceLines(alone.output)) {
      expected += Labelled(line, sets.together[i]->Path()) + InterfaceLineEnd();
    }
  }
  const RunResult together = RunWith(words);
  EXPECT_EQ(together.output, expected);
  EXPECT_EQ(together.error_output, "");
  EXPECT_EQ(together.exit_status, 1);
}

TEST(SeveralFolders, AnUpgradeRunsEachAsAnUpgradeOfItAloneAndNamesEachBeforeItsTranscript) {
  const Sets sets({kReady, kDone, kStale, kMissing, kReady});
  std::vector<std::string> words;
  std::string expected;
  for (std::size_t i = 0; i < sets.apart.size(); ++i) {
    words.push_back(sets.together[i]->Path());
    const RunResult alone = RunWith({sets.apart[i]->Path()});
    EXPECT_EQ(alone.exit_status, 0);
    expected += "folder: " + sets.together[i]->Path() + "\r\n" + alone.output;
  }
  const RunResult together = RunWith(words);
  EXPECT_EQ(together.output, expected);
  EXPECT_EQ(together.exit_status, 0);
  for (std::size_t i = 0; i < sets.apart.size(); ++i) {
    EXPECT_EQ(sets.together[i]->Snapshot(), sets.apart[i]->Snapshot()) << i;
  }
}

TEST(SeveralFolders, TheExitStatusIsTheTables) {
  struct Case {
    const char* what;
    bool check;
    std::vector<State> states;
    int status;
  };
  const Case cases[] = {
      {"a check, one not ready among them", true, {kReady, kMissing, kDone}, 1},
      {"a check, ready and done", true, {kDone, kReady, kDone}, 0},
      {"a check, every one done", true, {kDone, kDone}, 3},
      {"an upgrade, the first failure", false, {kReady, kLinked, kReady}, 1},
      {"an upgrade, no failure", false, {kDone, kMissing, kReady}, 0},
  };
  for (const Case& c : cases) {
    const Sets sets(c.states);
    std::vector<std::string> words = sets.Paths();
    if (c.check) words.insert(words.begin(), "--check");
    EXPECT_EQ(RunWith(words).exit_status, c.status) << c.what;
    if (!c.check) {
      // A failure stops no folder after it.
      EXPECT_TRUE(sets.together.back()->Contains("QUORVANE.OLD")) << c.what;
    }
  }
}

// Any folder name, split back out of the check's lines by a shell script as the README shows.
TEST(SeveralFolders, AScriptSplitsTheFolderBackOutOfEveryLine) {
  ScratchFolder parent;
  const std::vector<std::string> names = {"two words", "a: b",        "x:y",       "caf\xc3\xa9",
                                          "new\nline", "back\\slash", "tab\there", "end: "};
  std::vector<std::string> words = {"--check"};
  for (const std::string& name : names) {
    const std::string folder = parent.PathOf(name);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0) << name;
    words.push_back(folder);
  }
  const RunResult check = RunWith(words);
  EXPECT_EQ(check.exit_status, 1);
  ScratchFolder scripts;
  scripts.Write("lines",
                std::vector<std::byte>(
                    reinterpret_cast<const std::byte*>(check.output.data()),
                    reinterpret_cast<const std::byte*>(check.output.data()) + check.output.size()));
  const RunResult split =
      RunCommand({"bash", "-c",
                  "while IFS= read -r line; do rest=${line#not ready: }; folder=${rest%%: *}; "
                  "printf '%b' \"$folder\"; printf '\\0'; done < \"$0\"",
                  scripts.PathOf("lines")});
  std::vector<std::string> folders;
  std::string folder;
  for (const char c : split.output) {
    if (c == '\0') {
      folders.push_back(folder);
      folder.clear();
    } else {
      folder += c;
    }
  }
  ASSERT_EQ(folders.size(), names.size()) << check.output;
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(folders[i], words[i + 1]) << i;
}

// Folders named relative to where the call started are each looked for from there: where the
// run cannot come back to it, it stops, rather than take a folder of the same name below the
// last one for the next. Here a/b and a/b/a are such folders, which must never be touched.
TEST(SeveralFolders, ARunThatCannotComeBackToItsStartStopsThereAndTakesNoOtherFolder) {
  if (!HaveProgram("strace")) GTEST_SKIP() << "strace is not installed";
  struct Case {
    const char* failing;  // the returns to the start that fail, as strace counts them
    int status;
    std::vector<std::string> upgraded;
  };
  const std::vector<Case> cases = {
      {"1+", 2, {}},          // while every folder is entered first: nothing is run
      {"3+", 1, {"a"}},       // after the first folder's run: the second is not run
      {"4+", 0, {"a", "b"}},  // after the last folder: nothing is left to look for
  };
  const std::vector<std::string> folders = {"a", "b", "a/b", "a/b/a"};
  for (const Case& c : cases) {
    const ScratchFolder start;
    for (const std::string& folder : folders) {
      std::filesystem::create_directories(start.PathOf(folder));
      start.Write(folder + "/QUORVANE.CHP", RandomBytes(1380, 300));
    }
    RunOptions options =
        Traced(std::string("inject=fchdir:error=EACCES:when=") + c.failing, {"-f"});
    options.arguments = {"a", "b"};
    options.error_output_captured = true;
    const RunResult run = RunUtility(start.Path(), options);
    EXPECT_EQ(run.exit_status, c.status) << c.failing << "\n" << run.output << run.error_output;
    const bool stopped = c.status != 0;
    EXPECT_EQ(
        run.error_output.find("cannot come back to the current folder: ") != std::string::npos,
        stopped)
        << c.failing << "\n"
        << run.error_output;
    for (const std::string& folder : folders) {
      const bool upgraded = start.Contains(folder + "/QUORVANE.OLD");
      const bool meant =
          std::find(c.upgraded.begin(), c.upgraded.end(), folder) != c.upgraded.end();
      EXPECT_EQ(upgraded, meant) << c.failing << ": " << folder << "\n" << run.output;
    }
  }
}

// --log: a line of date, time, status and folder before each run's own words, whole.
TEST(SeveralFolders, TheLogKeepsEachFoldersRecordAfterItsHeader) {
  const Sets sets({kReady, kStale});
  ScratchFolder logs;
  const std::string log = logs.PathOf("upgrade.log");
  std::vector<std::string> words = {"--log", log};
  for (const std::string& path : sets.Paths()) words.push_back(path);
  const RunResult run = RunWith(words);
  EXPECT_EQ(run.exit_status, 0) << run.error_output;
  const std::vector<std::byte> bytes = logs.Read("upgrade.log");
  const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::vector<std::string> paths = sets.Paths();
  // The header's date and time are checked for their form, the rest byte for byte.
  const auto header_at = [&](std::size_t at, const std::string& folder) {
    const std::string header = text.substr(at, text.find('\n', at) - at);
    EXPECT_EQ(header.size(), 19 + std::string(" status 0 ").size() + folder.size()) << header;
    EXPECT_EQ(header.substr(19), " status 0 " + folder) << header;
    EXPECT_EQ(header[4], '-');
    EXPECT_EQ(header[10], ' ');
    EXPECT_EQ(header[13], ':');
    return at + header.size() + 1;
  };
  std::size_t at = header_at(0, paths[0]);
  const std::string first = "folder: " + paths[0] + "\r\n" + kSuccessTranscript;
  EXPECT_EQ(text.substr(at, first.size()), first);
  at = header_at(at + first.size(), paths[1]);
  const std::string second = "folder: " + paths[1] + "\r\n" + kBackupPresentTranscript;
  EXPECT_EQ(text.substr(at), second);

  // A second call adds to the log, and leaves what is there.
  const RunResult again = RunWith({"--check", "--log", log, paths[0]});
  EXPECT_EQ(again.exit_status, 3);
  const std::vector<std::byte> after = logs.Read("upgrade.log");
  ASSERT_GT(after.size(), bytes.size());
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), after.begin()));
  const std::string added(reinterpret_cast<const char*>(after.data()) + bytes.size(),
                          after.size() - bytes.size());
  EXPECT_EQ(added.substr(19), " status 3 " + paths[0] + "\n" + again.output);
}

// Runs on one log at once never mix or cut each other's records: one of them writes slowly, and
// the other starts while the first record of the slow one is half written.
TEST(SeveralFolders, TwoCallsAtOnceOnOneLogKeepEveryRecordWhole) {
  if (!HaveProgram("strace")) GTEST_SKIP() << "strace is not installed";
  constexpr int kFolders = 12;
  std::vector<State> states(kFolders, kReady);
  const Sets first(states);
  const Sets second(states);
  ScratchFolder logs;
  const std::string log = logs.PathOf("shared.log");
  const auto run = [&](const Sets& sets, const std::vector<std::string>& wrapper) {
    RunOptions options;
    options.wrapper = wrapper;
    // LeakSanitizer cannot work under strace.
    options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
    options.arguments = {"--log", log};
    for (const std::string& path : sets.Paths()) options.arguments.push_back(path);
    return RunUtility(".", options);
  };
  RunResult one;
  std::thread slow([&] {
    one = run(first, {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=write", "-e",
                      "inject=write:delay_exit=40000"});
  });
  // The other starts as soon as the slow one has begun its first record.
  for (int tries = 0;
       tries < 1000 && !(logs.Contains("shared.log") && !logs.Read("shared.log").empty());
       ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const RunResult two = run(second, {});
  slow.join();
  EXPECT_EQ(one.exit_status, 0) << one.output;
  EXPECT_EQ(two.exit_status, 0) << two.output;
  const std::vector<std::byte> bytes = logs.Read("shared.log");
  const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Each record: its header, "folder: " and the same folder, the success transcript.
  std::size_t at = 0;
  int records = 0;
  while (at < text.size()) {
    const std::size_t header_end = text.find('\n', at);
    ASSERT_NE(header_end, std::string::npos);
    const std::string header = text.substr(at, header_end - at);
    ASSERT_GT(header.size(), 29u) << header;
    const std::string folder = header.substr(29);
    ASSERT_EQ(header.substr(19, 10), " status 0 ") << header;
    const std::string record = "folder: " + folder + "\r\n" + kSuccessTranscript;
    ASSERT_EQ(text.substr(header_end + 1, record.size()), record) << "record " << records;
    at = header_end + 1 + record.size();
    ++records;
  }
  EXPECT_EQ(records, 2 * kFolders);
}

}  // namespace
}  // namespace quorvane::testing

namespace quorvane::testing {
namespace {

// A log that cannot be written to (a full disk) is said on standard error, and the run that
// would have succeeded ends with 4, as one whose transcript was lost; the upgrade itself is done.
TEST(SeveralFolders, ALogThatCannotBeWrittenIsSaidAndIsStatus4) {
  const Sets sets({kReady, kDone});
  std::vector<std::string> words = {"--log", "/dev/full"};
  for (const std::string& path : sets.Paths()) words.push_back(path);
  const RunResult run = RunWith(words);
  EXPECT_EQ(run.exit_status, 4);
  const std::string line =
      "quorvane-upgrade: could not add to the log '/dev/full': No space left on device\n";
  EXPECT_EQ(run.error_output, line + line);
  EXPECT_TRUE(sets.together[0]->Contains("QUORVANE.OLD"));
  // Standard output is as without the log.
  EXPECT_EQ(run.output.substr(0, run.output.find("folder: ", 1)),
            "folder: " + sets.together[0]->Path() + "\r\n" + kSuccessTranscript);
}

}  // namespace
}  // namespace quorvane::testing
