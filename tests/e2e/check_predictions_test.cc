// What --check says against what the upgrade then meets, obstacle by obstacle, on file systems
// made for the purpose: where the check says ready the upgrade converts, where it names an
// obstacle the upgrade fails and changes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <ostream>

#include "e2e_support.h"
#include "users.h"

namespace quorvane::testing {
namespace {

// A file system mounted on a scratch folder for one case, unmounted at its end.
class MountedFileSystem {
 public:
  explicit MountedFileSystem(const std::vector<std::string>& mount_words) {
    std::vector<std::string> command = {"mount"};
    command.insert(command.end(), mount_words.begin(), mount_words.end());
    command.push_back(point_.Path());
    mounted_ = RunCommand(command).exit_status == 0;
    if (mounted_) ::chmod(point_.Path().c_str(), 01777);
  }
  ~MountedFileSystem() {
    if (!mounted_) return;
    RunCommand({"chattr", "-R", "-i", "-a", point_.Path()});
    RunCommand({"umount", "-l", point_.Path()});
  }
  MountedFileSystem(const MountedFileSystem&) = delete;
  MountedFileSystem& operator=(const MountedFileSystem&) = delete;

  bool Mounted() const { return mounted_; }
  const ScratchFolder& Folder() const { return point_; }

 private:
  ScratchFolder point_;
  bool mounted_ = false;
};

// Fills the file system of `folder` as `user` until that user may write no more.
void FillAsUser(const ScratchFolder& folder, const User& user) {
  std::vector<std::string> command = As(user);
  // ext4 hands back blocks that it had set aside for a file only once the file is written out,
  // so a second and a third pass take what the first one left.
  for (const char* word :
       {"sh", "-c",
        "for pass in 1 2 3; do dd if=/dev/zero of=\"$0.$pass\" bs=1024 2>/dev/null; sync; done"}) {
    command.push_back(word);
  }
  command.push_back(folder.PathOf("filler"));
  RunCommand(command);
}

struct Prediction {
  const char* what;
  std::vector<std::string> mount_words;
  // Readies the folder, which holds the data file, for the obstacle.
  std::function<void(const ScratchFolder&)> prepare;
  std::optional<User> user;  // who runs the check and the upgrade; root where empty
  // The check's line after its prefix, the obstacle's word first ("frozen: ..."), or null
  // where it should find none.
  const char* finding;
  std::vector<std::string> wrapper = {};  // words before the utility: its limits
  // The upgrade refuses with the check's words before it renames, instead of failing at the
  // step that meets the obstacle and undoing.
  bool refused_before_rename = false;
};

void PrintTo(const Prediction& prediction, std::ostream* out) { *out << prediction.what; }

class CheckPredictions : public ::testing::TestWithParam<Prediction> {};

TEST_P(CheckPredictions, TheCheckAndTheUpgradeAgree) {
  const Prediction& p = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
  for (const char* tool : {"chattr", "setpriv"}) {
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  const MountedFileSystem file_system(p.mount_words);
  if (!file_system.Mounted()) GTEST_SKIP() << "cannot mount " << p.mount_words.front() << " here";
  const ScratchFolder& folder = file_system.Folder();
  const std::vector<std::byte> data = RandomBytes(1380, 100);
  folder.Write("QUORVANE.CHP", data);
  ASSERT_EQ(::chown(folder.PathOf("QUORVANE.CHP").c_str(), kUser, kUser), 0);
  p.prepare(folder);
  const auto before = folder.Snapshot();

  RunOptions options = p.user ? RunAs(*p.user) : RunOptions{};
  options.wrapper.insert(options.wrapper.end(), p.wrapper.begin(), p.wrapper.end());
  options.arguments = {"--check"};
  const RunResult check = RunUtility(folder.Path(), options);
  EXPECT_EQ(folder.Snapshot(), before) << "the check changed the folder";
  options.arguments = {};
  const RunResult run = RunUtility(folder.Path(), options);

  if (p.finding == nullptr) {
    EXPECT_EQ(check.exit_status, 0) << check.output;
    EXPECT_EQ(run.output, kSuccessTranscript);
    EXPECT_EQ(run.exit_status, 0);
    const auto after = folder.Snapshot();
    ASSERT_TRUE(after.contains("QUORVANE.CHP") && after.contains("QUORVANE.OLD"));
    EXPECT_EQ(after.at("QUORVANE.OLD"), data);
    EXPECT_TRUE(IsConversionOf(after.at("QUORVANE.CHP"), data));
  } else {
    EXPECT_EQ(check.exit_status, 1);
    EXPECT_NE(check.output.find(std::string("not ready: ") + p.finding), std::string::npos)
        << check.output;
    const std::string said = AfterWord(p.finding);
    EXPECT_EQ(run.exit_status, 1) << run.output;
    EXPECT_EQ(folder.Snapshot(), before) << run.output;
    if (p.refused_before_rename) {
      EXPECT_EQ(run.output.rfind(std::string(kBanner) + said + "\r\n", 0), 0u) << run.output;
      EXPECT_EQ(run.output.find(kRenaming), std::string::npos) << run.output;
    }
  }
}

void Chattr(const std::string& flags, const std::string& path) {
  ASSERT_EQ(RunCommand({"chattr", flags, path}).exit_status, 0) << flags << " " << path;
}

const std::vector<std::string> kTmpfs = {"-t", "tmpfs", "-o", "size=4m", "none"};

constexpr char kFileSizeLimited[] =
    "file-size-limit: This process may not write a file as large as the new QUORVANE.CHP (the "
    "file-size limit, "
    "ulimit -f, is below 1382 bytes).";
constexpr char kMountedApart[] =
    "mounted: QUORVANE.CHP is mounted here from elsewhere (a bind mount, as docker run -v makes): "
    "it "
    "cannot be renamed.";

// Mounts a copy of the data file, made at `source`, over the data file's entry, as
// `docker run -v FILE:...` does.
void BindOverDataFile(const ScratchFolder& folder, const std::string& source) {
  const std::string data_file = folder.PathOf("QUORVANE.CHP");
  ASSERT_EQ(RunCommand({"cp", "-p", data_file, source}).exit_status, 0);
  ASSERT_EQ(RunCommand({"mount", "--bind", source, data_file}).exit_status, 0);
}

// The words that set a limit with `ulimit` in a shell and then run the command after them as
// `user`, who keeps the limit.
std::vector<std::string> ShellLimitThenUser(const std::string& ulimit, const User& user) {
  std::vector<std::string> words = {"sh", "-c", ulimit + " && exec \"$@\"", "sh"};
  for (const std::string& word : As(user)) words.push_back(word);
  return words;
}

const Prediction kPredictions[] = {
    {"ImmutableDataFile",
     kTmpfs,
     [](const ScratchFolder& folder) { Chattr("+i", folder.PathOf("QUORVANE.CHP")); },
     {},
     "frozen: QUORVANE.CHP is immutable or append-only (chattr): it cannot be renamed."},
    {"AppendOnlyDataFile",
     kTmpfs,
     [](const ScratchFolder& folder) { Chattr("+a", folder.PathOf("QUORVANE.CHP")); },
     {},
     "frozen: QUORVANE.CHP is immutable or append-only (chattr): it cannot be renamed."},
    {"ImmutableFolder",
     kTmpfs,
     [](const ScratchFolder& folder) { Chattr("+i", folder.Path()); },
     {},
     "frozen: This folder is immutable or append-only (chattr): no file in it can be renamed."},
    {"AppendOnlyFolder",
     kTmpfs,
     [](const ScratchFolder& folder) { Chattr("+a", folder.Path()); },
     {},
     "frozen: This folder is immutable or append-only (chattr): no file in it can be renamed."},
    // The folder itself and the data file take both inodes.
    {"NoFreeInode",
     {"-t", "tmpfs", "-o", "size=4m,nr_inodes=2", "none"},
     [](const ScratchFolder&) {},
     {},
     "no-entry: The file system of this folder has no room for another file (no free inode) for "
     "the new QUORVANE.CHP."},
    {"NothingInTheWay", kTmpfs, [](const ScratchFolder&) {}, kPlainUser, nullptr},
    {"FileSizeLimitBelowTheNewFile",
     kTmpfs,
     [](const ScratchFolder&) {},
     {},
     kFileSizeLimited,
     {"prlimit", "--fsize=1381", "--"},
     true},
    // The shell sets the limit as root and hands over to the user: a shell of the user's own
    // could not reach a utility built in a folder that only root may enter (/root in CI).
    {"FileSizeLimitOfOneBlock",
     kTmpfs,
     [](const ScratchFolder&) {},
     {},
     kFileSizeLimited,
     ShellLimitThenUser("ulimit -f 1", kPlainUser),
     true},
    {"FileSizeLimitOfTheNewFile",
     kTmpfs,
     [](const ScratchFolder&) {},
     {},
     nullptr,
     {"prlimit", "--fsize=1382", "--"}},
    // A file of the folder's own file system mounted over the data file's entry.
    {"DataFileBoundFromTheSameFileSystem",
     kTmpfs,
     [](const ScratchFolder& folder) {
       const std::string source = folder.Path() + "/elsewhere/QUORVANE.CHP";
       ASSERT_EQ(::mkdir((folder.Path() + "/elsewhere").c_str(), 0755), 0);
       BindOverDataFile(folder, source);
     },
     {},
     kMountedApart,
     {},
     true},
    // From the file system that holds the scratch folders; the source goes, its mount stays.
    {"DataFileBoundFromAnotherFileSystem",
     kTmpfs,
     [](const ScratchFolder& folder) {
       const std::string source = folder.Path() + ".source";
       BindOverDataFile(folder, source);
       ::unlink(source.c_str());
     },
     {},
     kMountedApart,
     {},
     true},
};

std::string PredictionName(const ::testing::TestParamInfo<Prediction>& info) {
  return info.param.what;
}

INSTANTIATE_TEST_SUITE_P(Obstacles, CheckPredictions, ::testing::ValuesIn(kPredictions),
                         PredictionName);

// ext4 keeps blocks back for root: with only those left, root upgrades and another user cannot.
class ReservedBlocks : public ::testing::TestWithParam<bool> {};

TEST_P(ReservedBlocks, RootMayUseThemAndAnotherUserMayNotAsTheCheckSays) {
  const bool as_root = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
  for (const char* tool : {"mkfs.ext4", "setpriv", "dd"}) {
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  ScratchFolder image_folder;
  const std::string image = image_folder.PathOf("ext4.img");
  if (RunCommand({"sh", "-c", "truncate -s 8M \"$0\" && mkfs.ext4 -q -F -m 20 \"$0\"", image})
          .exit_status != 0) {
    GTEST_SKIP() << "cannot make an ext4 image here";
  }
  const MountedFileSystem file_system({"-o", "loop", image});
  if (!file_system.Mounted()) GTEST_SKIP() << "cannot mount an ext4 image here";
  const ScratchFolder& folder = file_system.Folder();
  const std::vector<std::byte> data = RandomBytes(1380, 101);
  folder.Write("QUORVANE.CHP", data);
  ASSERT_EQ(::chown(folder.PathOf("QUORVANE.CHP").c_str(), kUser, kUser), 0);
  FillAsUser(folder, kPlainUser);
  struct statvfs status {};
  ASSERT_EQ(::statvfs(folder.Path().c_str(), &status), 0);
  ASSERT_EQ(status.f_bavail, 0u) << "the filler left room for ordinary users";
  ASSERT_GT(status.f_bfree, 16u) << "no reserved blocks left";
  const auto before = folder.Snapshot();

  RunOptions options = as_root ? RunOptions{} : RunAs(kPlainUser);
  options.arguments = {"--check"};
  const RunResult check = RunUtility(folder.Path(), options);
  options.arguments = {};
  const RunResult run = RunUtility(folder.Path(), options);
  if (as_root) {
    EXPECT_EQ(check.exit_status, 0) << check.output;
    EXPECT_EQ(run.output, kSuccessTranscript);
    EXPECT_EQ(run.exit_status, 0);
  } else {
    EXPECT_EQ(check.exit_status, 1);
    EXPECT_NE(check.output.find(
                  "not ready: no-space: Too little free space in this folder: 0 bytes free, "
                  "where the new QUORVANE.CHP and a log beside it need "),
              std::string::npos)
        << check.output;
    EXPECT_EQ(run.exit_status, 1) << run.output;
    EXPECT_EQ(folder.Snapshot(), before) << run.output;
  }
}

INSTANTIATE_TEST_SUITE_P(AsRootAndAsAnotherUser, ReservedBlocks, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& as_root) {
                           return as_root.param ? "Root" : "OrdinaryUser";
                         });

// Room for the new file alone is not enough: the log that a script writes beside the upgrade
// (the README's loop, quorvane-upgrade > upgrade.log) needs a unit of its own.
TEST(FreeSpace, TheCheckLeavesAUnitForALogBesideTheNewFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
  const MountedFileSystem file_system(kTmpfs);
  if (!file_system.Mounted()) GTEST_SKIP() << "cannot mount tmpfs here";
  const ScratchFolder& folder = file_system.Folder();
  const std::vector<std::byte> data = RandomBytes(1380, 102);
  folder.Write("QUORVANE.CHP", data);
  struct statvfs status {};
  ASSERT_EQ(::statvfs(folder.Path().c_str(), &status), 0);
  const std::size_t unit = status.f_frsize;
  // Leaves `units` units free.
  const auto leave_free = [&](std::size_t units) {
    ASSERT_EQ(::statvfs(folder.Path().c_str(), &status), 0);
    const std::size_t filler = folder.Contains("filler") ? folder.Read("filler").size() : 0;
    folder.Write("filler", std::vector<std::byte>(filler + (status.f_bfree - units) * unit));
    ASSERT_EQ(::statvfs(folder.Path().c_str(), &status), 0);
    ASSERT_EQ(status.f_bfree, units);
  };
  RunOptions check;
  check.arguments = {"--check"};

  leave_free(1);
  const RunResult one_unit = RunUtility(folder.Path(), check);
  EXPECT_EQ(one_unit.exit_status, 1) << one_unit.output;
  EXPECT_EQ(one_unit.output,
            "not ready: no-space: Too little free space in this folder: " + std::to_string(unit) +
                " bytes free, where the new QUORVANE.CHP and a log beside it "
                "need " +
                std::to_string(2 * unit) + ".\n");

  ASSERT_EQ(::unlink(folder.PathOf("filler").c_str()), 0);
  leave_free(2);
  const RunResult two_units = RunUtility(folder.Path(), check);
  EXPECT_EQ(two_units.exit_status, 0) << two_units.output;
  // What it found ready, an upgrade with its log beside it then does, and the log keeps it all.
  std::vector<std::string> logged = {"sh", "-c", "\"$@\" > upgrade.log", "sh"};
  for (const std::string& word : UtilityCommand()) logged.push_back(word);
  const RunResult run = RunCommand(logged, folder.Path());
  EXPECT_EQ(run.exit_status, 0);
  const std::vector<std::byte> log = folder.Read("upgrade.log");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(log.data()), log.size()),
            kSuccessTranscript);
  EXPECT_EQ(folder.Read("QUORVANE.OLD"), data);
}

}  // namespace
}  // namespace quorvane::testing
