// The run acts only on the entries it checked: names that several entries share, also among
// very many others, a folder that cannot be listed, a data file still in use, a backup that moves
// away, and a process started without its standard streams.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "strace_support.h"
#include "users.h"

namespace quorvane::testing {
namespace {

TEST(Entries, ANameThatSeveralEntriesShareIsRefusedBeforeAnyChange) {
  enum class Kind { kFile, kDirectory, kFifo, kDanglingLink };
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, Kind>> entries;
  };
  const Case cases[] = {
      {"two regular spellings", {{"QUORVANE.CHP", Kind::kFile}, {"quorvane.chp", Kind::kFile}}},
      {"a directory beside a file",
       {{"QUORVANE.CHP", Kind::kDirectory}, {"quorvane.chp", Kind::kFile}}},
      {"a FIFO beside a file", {{"QUORVANE.CHP", Kind::kFifo}, {"quorvane.chp", Kind::kFile}}},
      {"a dangling link beside a file",
       {{"QUORVANE.CHP", Kind::kDanglingLink}, {"quorvane.chp", Kind::kFile}}},
      {"no exact spelling but two others",
       {{"Quorvane.Chp", Kind::kFile}, {"QUORVANE.chp", Kind::kFile}}},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    for (const auto& [name, kind] : c.entries) {
      const std::string path = folder.PathOf(name);
      switch (kind) {
        case Kind::kFile:
          folder.Write(name, RandomBytes(1380, 51));
          break;
        case Kind::kDirectory:
          ::mkdir(path.c_str(), 0755);
          break;
        case Kind::kFifo:
          ::mkfifo(path.c_str(), 0644);
          break;
        case Kind::kDanglingLink:
          ASSERT_EQ(::symlink("nowhere", path.c_str()), 0);
          break;
      }
    }
    const auto before = folder.Snapshot();
    const RunResult run = RunUtility(folder.Path());
    EXPECT_EQ(run.exit_status, 1) << c.what;
    EXPECT_NE(run.output.find("More than one entry here is named QUORVANE.CHP but for letter "
                              "case: "),
              std::string::npos)
        << c.what << "\n"
        << run.output;
    for (const auto& [name, kind] : c.entries) {
      EXPECT_NE(run.output.find(name), std::string::npos) << c.what << ": " << name;
    }
    EXPECT_EQ(run.output.find("Renaming"), std::string::npos) << c.what;
    EXPECT_NE(run.output.find("Program Aborted...\r\n"), std::string::npos) << c.what;
    EXPECT_EQ(folder.Snapshot(), before) << c.what;
  }
}

// Names of the data file and the backup among this many others, which take the folder's
// listing far beyond one read of it.
constexpr int kOtherEntries = 100000;

void AddOtherEntries(const ScratchFolder& folder) {
  for (int i = 0; i < kOtherEntries; ++i) {
    const std::string path = folder.PathOf("DATA" + std::to_string(i) + ".DAT");
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(descriptor, 0) << path;
    ::close(descriptor);
  }
}

std::size_t CountEntries(const ScratchFolder& folder) {
  const std::filesystem::directory_iterator entries(folder.Path());
  return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

// One folder of many names, three layouts of the data file and the backup in turn.
TEST(Entries, AmongAHundredThousandOtherNamesEachSpellingIsFound) {
  ScratchFolder folder;
  const std::vector<std::byte> data = RandomBytes(1380, 52);
  const std::vector<std::byte> other_data = RandomBytes(1380, 53);
  folder.Write("QUORVANE.CHP", data);
  AddOtherEntries(folder);
  folder.Write("quorvane.old", other_data);
  const std::size_t entries = CountEntries(folder);

  const RunResult backup_found = RunUtility(folder.Path());
  EXPECT_EQ(backup_found.output, kBackupPresentTranscript);
  EXPECT_EQ(backup_found.exit_status, 0);
  EXPECT_EQ(folder.Read("QUORVANE.CHP"), data);
  EXPECT_EQ(folder.Read("quorvane.old"), other_data);
  EXPECT_EQ(CountEntries(folder), entries);

  std::filesystem::rename(folder.PathOf("quorvane.old"), folder.PathOf("Quorvane.Chp"));
  const RunResult shared_name = RunUtility(folder.Path());
  EXPECT_EQ(shared_name.exit_status, 1);
  for (const char* name : {"QUORVANE.CHP", "Quorvane.Chp", "Program Aborted...\r\n"}) {
    EXPECT_NE(shared_name.output.find(name), std::string::npos) << name << shared_name.output;
  }
  EXPECT_EQ(folder.Read("QUORVANE.CHP"), data);
  EXPECT_EQ(folder.Read("Quorvane.Chp"), other_data);
  EXPECT_EQ(CountEntries(folder), entries);

  std::filesystem::remove(folder.PathOf("QUORVANE.CHP"));
  const RunResult upgrade = RunUtility(folder.Path());
  EXPECT_EQ(upgrade.output, kSuccessTranscript);
  EXPECT_EQ(upgrade.exit_status, 0);
  EXPECT_EQ(folder.Read("QUORVANE.OLD"), other_data);
  EXPECT_TRUE(IsConversionOf(folder.Read("QUORVANE.CHP"), other_data));
  EXPECT_FALSE(folder.Contains("Quorvane.Chp"));
  EXPECT_EQ(CountEntries(folder), entries);
}

TEST(Entries, AFolderThatCannotBeListedIsReportedNotTakenForEmpty) {
  ScratchFolder folder;
  const std::vector<std::byte> data = RandomBytes(1380, 52);
  folder.Write("QUORVANE.CHP", data);
  ASSERT_EQ(::chown(folder.PathOf("QUORVANE.CHP").c_str(), kNobody, kNobody), 0);
  ::chmod(folder.Path().c_str(), 0333);  // may be entered and changed, not listed
  const RunResult run = RunUtility(folder.Path(), RunAs(kNobodyUser));
  ::chmod(folder.Path().c_str(), 0777);
  EXPECT_EQ(run.output, std::string(kBanner) +
                            "Could not look for QUORVANE.CHP in this folder: error 5 "
                            "(Permission denied).\r\nProgram Aborted...\r\n");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_TRUE(IsUnchanged(folder, data));
}

// Another process holding the data file, started before the run and ended after it.
class Holder {
 public:
  explicit Holder(const std::string& command) {
    child_ = ::fork();
    if (child_ == 0) {
      // A group of its own, so that the programs it starts end with it.
      ::setpgid(0, 0);
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // The holder has opened the file once it has had a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  ~Holder() {
    ::kill(-child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

 private:
  pid_t child_ = -1;
};

TEST(Entries, ADataFileThatAnotherProgramHasOpenOrLockedIsLeftAlone) {
  if (!HaveProgram("flock")) GTEST_SKIP() << "flock(1) is not installed";
  const std::vector<std::byte> data = RandomBytes(1380, 53);
  const char* holders[] = {
      "exec 3<QUORVANE.CHP; exec sleep 30",   // only open for reading
      "exec 3>>QUORVANE.CHP; exec sleep 30",  // open for writing
      "exec flock -s QUORVANE.CHP sleep 30",  // a shared lock held on it
  };
  for (const char* holding : holders) {
    ScratchFolder folder;
    folder.Write("QUORVANE.CHP", data);
    const std::string command = "cd '" + folder.Path() + "' && " + holding;
    const Holder holder(command);
    const RunResult run = RunUtility(folder.Path());
    EXPECT_EQ(run.output, std::string(kBanner) +
                              "QUORVANE.CHP is in use by another program.\r\n"
                              "Close Quorvane and try again.\r\nProgram Aborted...\r\n")
        << holding;
    EXPECT_EQ(run.exit_status, 1) << holding;
    EXPECT_TRUE(IsUnchanged(folder, data)) << holding;
  }
}

// Where no lease can be had, a lock held on the data file still tells that it is in use.
TEST(Entries, WithoutLeasesALockOnTheDataFileStillTellsThatItIsInUse) {
  if (!HaveProgram("strace") || !HaveProgram("flock")) GTEST_SKIP() << "needs strace and flock";
  const std::vector<std::byte> data = RandomBytes(1380, 54);
  ScratchFolder folder;
  folder.Write("QUORVANE.CHP", data);
  // The holder takes its lock through another open file description and keeps it; leases are
  // then refused as if the file system had none, which leaves the lock to be found.
  const Holder holder("exec flock -x '" + folder.PathOf("QUORVANE.CHP") + "' sleep 30");
  RunOptions options = Traced("inject=fcntl:error=EINVAL");
  const RunResult run = RunUtility(folder.Path(), options);
  EXPECT_NE(run.output.find("QUORVANE.CHP is in use by another program."), std::string::npos)
      << run.output;
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_TRUE(IsUnchanged(folder, data));
}

TEST(Entries, ABackupThatMovesAwayAfterTheRenameIsNeverReportedAsConverted) {
  if (!HaveProgram("strace")) GTEST_SKIP() << "strace is not installed";
  const std::vector<std::byte> data = RandomBytes(1380, 55);
  ScratchFolder folder;
  folder.Write("QUORVANE.CHP", data);
  // Another program moves the backup away while the run waits just after its rename.
  std::thread mover([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!folder.Contains("QUORVANE.OLD") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::filesystem::rename(folder.PathOf("QUORVANE.OLD"), folder.PathOf("MOVED"));
  });
  const RunResult run =
      RunUtility(folder.Path(), Traced("inject=renameat2:delay_exit=500000:when=1"));
  mover.join();
  EXPECT_EQ(run.output.find(kComplete), std::string::npos) << run.output;
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.output.find("QUORVANE.OLD is not the file that was checked"), std::string::npos)
      << run.output;
  // Nothing of the run's own is left: no empty backup, no new data file.
  const auto after = folder.Snapshot();
  EXPECT_EQ(after.size(), 1u) << run.output;
  ASSERT_TRUE(after.contains("MOVED"));
  EXPECT_EQ(after.at("MOVED"), data);
}

TEST(Entries, AProcessStartedWithoutStandardStreamsOrDevNullStillConverts) {
  if (::geteuid() != 0) GTEST_SKIP() << "an empty /dev in a mount namespace needs root";
  if (!HaveProgram("unshare")) GTEST_SKIP() << "unshare is not installed";
  if (RunCommand({"unshare", "--mount", "--propagation", "private", "sh", "-c",
                  "mount -t tmpfs empty /dev"})
          .exit_status != 0) {
    GTEST_SKIP() << "this machine does not allow an empty /dev in a mount namespace";
  }
  ScratchFolder folder;
  const std::vector<std::byte> data = RandomBytes(1380, 56);
  folder.Write("QUORVANE.CHP", data);
  std::string utility;
  for (const std::string& word : UtilityCommand()) utility += "'" + word + "' ";
  RunOptions options;
  options.wrapper = {"unshare",
                     "--mount",
                     "--propagation",
                     "private",
                     "sh",
                     "-c",
                     "mount -t tmpfs empty /dev && exec " + utility + "0<&- 2>&-",
                     "--"};
  const RunResult run = RunUtility(folder.Path(), options);
  EXPECT_EQ(run.output, kSuccessTranscript);
  EXPECT_TRUE(IsConverted(folder, data));
}

}  // namespace
}  // namespace quorvane::testing
