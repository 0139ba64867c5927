// Whether the new file can keep the old one's owner and group, decided by what the process may
// really do: its capabilities, its user namespace, the folder's sticky bit, and on FUSE the
// owner the file shows. --check says what the upgrade then meets: ready, and it converts with
// the same owner; or not ready, and the upgrade refuses with the same words before any change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <ostream>

#include "access_support.h"

namespace quorvane::testing {
namespace {

// Runs the check and then the upgrade as a process with limited rights, once for each row of
// kCases, and holds both runs to the row's one finding. Place gives the data file and its folder
// their owners and modes, a BindfsView shows that folder through FUSE where the row asks for it,
// and the row's runner words wrap both runs. The status and the snapshot are taken after this
// setup and before the check, so every later comparison is against the untouched folder.
struct Owner {
  uid_t user;
  gid_t group;
  // Permission bits in octal; a leading 1 is the sticky bit, so 01777 is a folder open to everyone
  // in which renaming is still restricted.
  mode_t mode;
};

struct OwnershipCase {
  const char* what;
  Owner folder;
  Owner data_file;
  std::vector<std::string> runner;  // the words that run the utility as the case's process
  bool through_bindfs;              // the folder is a bindfs view of another one
  // The check's line after its prefix, the obstacle's word first, or null where it should
  // say ready.
  const char* finding;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OwnershipCase; without it a failure would print the struct's raw bytes.
void PrintTo(const OwnershipCase& c, std::ostream* out) { *out << c.what; }

// Root gains its capabilities anew at exec, but no more than the bounding set holds, so the
// utility runs as user 0 without these two.
const std::vector<std::string> kWithoutChownAndFowner = {"setpriv", "--bounding-set",
                                                         "-chown,-fowner", "--"};
const std::vector<std::string> kWithoutFowner = {"setpriv", "--bounding-set", "-fowner", "--"};
// Maps only the caller's own user and group, to 0; other ids show as the overflow id, which is why
// a file placed as user 1000 is reported as user 65534.
const std::vector<std::string> kOwnUserNamespace = {"unshare", "--map-root-user"};

// Some refused rows stand beside a ready one that differs only in the data file's owner: in the
// first two, user 1000 is refused and user 0 is ready.
const OwnershipCase kCases[] = {
    {"RootWithoutChownAndFowner",
     {0, 0, 0777},
     {kUser, kUser, 0644},
     kWithoutChownAndFowner,
     false,
     "access: QUORVANE.CHP belongs to user 1000, and this user cannot give the new file that "
     "owner."},
    {"RootWithoutChownAndFownerOwnFile",
     {0, 0, 0777},
     {0, 0, 0644},
     kWithoutChownAndFowner,
     false,
     nullptr},
    {"RootWithoutFownerInAnotherUsersStickyFolder",
     {kOtherUser, kOtherUser, 01777},
     {kUser, kUser, 0644},
     kWithoutFowner,
     false,
     "access: QUORVANE.CHP belongs to user 1000, and in this folder, which has the sticky bit, "
     "only that "
     "user, the folder's owner or root may rename it."},
    {"RootWithoutFownerOwnFileInAnotherUsersStickyFolder",
     {kOtherUser, kOtherUser, 01777},
     {0, 0, 0644},
     kWithoutFowner,
     false,
     nullptr},
    {"OrdinaryUserInAStickyFolder",
     {0, 0, 01777},
     {kOtherUser, kOtherGroup, 0666},
     As(kPlainUser),
     false,
     "access: QUORVANE.CHP belongs to user 1001, and in this folder, which has the sticky bit, "
     "only that "
     "user, the folder's owner or root may rename it."},
    {"UserNamespaceWithoutTheOwner",
     {0, 0, 0777},
     {kUser, kUser, 0644},
     kOwnUserNamespace,
     false,
     "access: QUORVANE.CHP belongs to user 65534, which stands for one that this user namespace "
     "does not "
     "map: no file made here can be given it."},
    {"UserNamespaceWithoutTheGroup",
     {0, 0, 0777},
     {0, kDataGroup, 0644},
     kOwnUserNamespace,
     false,
     "access: QUORVANE.CHP belongs to group 65534, which stands for one that this user namespace "
     "does not "
     "map: no file made here can be given it."},
    {"UserNamespaceWithTheOwner", {0, 0, 0777}, {0, 0, 0644}, kOwnUserNamespace, false, nullptr},
    {"BindfsAnotherUsersFile",
     {0, 0, 0777},
     {kOtherUser, kOtherGroup, 0644},
     As(kPlainUser),
     true,
     "access: QUORVANE.CHP belongs to user 1001, and this user cannot give the new file that "
     "owner."},
    {"BindfsTheUsersOwnFile", {0, 0, 0777}, {kUser, kUser, 0644}, As(kPlainUser), true, nullptr},
};

// A bindfs view of `source` on `point`, unmounted at the end.
class BindfsView {
 public:
  BindfsView(const std::string& source, const std::string& point) : point_(point) {
    mounted_ = RunCommand({"bindfs", source, point}).exit_status == 0;
  }
  ~BindfsView() {
    // The lazy unmount (-z) detaches the view even while something still uses it.
    if (mounted_) RunCommand({"fusermount", "-u", "-z", point_});
  }
  // A copy would unmount the same point a second time.
  BindfsView(const BindfsView&) = delete;
  BindfsView& operator=(const BindfsView&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  std::string point_;
  bool mounted_ = false;
};

// ASSERT_EQ returns from this function alone: after a failed chown the chmod is skipped and the
// test is marked failed, but its body goes on.
void Place(const std::string& path, const Owner& owner) {
  ASSERT_EQ(::chown(path.c_str(), owner.user, owner.group), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), owner.mode), 0) << path;
}

class Ownership : public ::testing::TestWithParam<OwnershipCase> {};

TEST_P(Ownership, TheCheckAndTheUpgradeAgree) {
  const OwnershipCase& c = GetParam();
  std::vector<std::string> tools = {c.runner.front()};
  if (c.through_bindfs) tools.push_back("bindfs");
  if (const std::string why = WhyNotRootWith(tools); !why.empty()) GTEST_SKIP() << why;
  // Having unshare is not enough, since the system may forbid user namespaces, so a harmless
  // command is tried in one first.
  if (c.runner == kOwnUserNamespace &&
      RunCommand({"unshare", "--map-root-user", "true"}).exit_status != 0) {
    GTEST_SKIP() << "this machine gives no user namespaces";
  }
  ScratchFolder folder;
  ScratchFolder source;  // what a bindfs view shows
  // Files are written to the holder, while both runs and all comparisons go through `folder`,
  // which in a bindfs row is the mount point.
  const ScratchFolder& holder = c.through_bindfs ? source : folder;
  const std::vector<std::byte> data = RandomBytes(1380, 140);
  holder.Write("QUORVANE.CHP", data);
  Place(holder.PathOf("QUORVANE.CHP"), c.data_file);
  Place(holder.Path(), c.folder);
  // Declared after both folders, so it is destroyed, and the view unmounted, before either of
  // them.
  std::optional<BindfsView> view;
  if (c.through_bindfs) {
    view.emplace(source.Path(), folder.Path());
    if (!view->Mounted()) GTEST_SKIP() << "bindfs cannot mount here (FUSE)";
  }
  const std::string before = Describe(StatusOf(folder.PathOf("QUORVANE.CHP")));
  const auto files_before = folder.Snapshot();

  RunOptions options;
  options.wrapper = c.runner;
  options.arguments = {"--check"};
  const RunResult check = RunUtility(folder.Path(), options);
  EXPECT_EQ(folder.Snapshot(), files_before) << "the check changed the folder";
  // Only the argument goes; the wrapper stays, so the upgrade meets the same limits as the check
  // did.
  options.arguments = {};
  const RunResult run = RunUtility(folder.Path(), options);

  if (c.finding == nullptr) {
    EXPECT_EQ(check.output, "ready: QUORVANE.CHP would be upgraded to version 1.4.\n");
    EXPECT_EQ(check.exit_status, 0);
    EXPECT_EQ(run.output, kSuccessTranscript);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(IsConverted(folder, data));
    EXPECT_EQ(Describe(StatusOf(folder.PathOf("QUORVANE.CHP"))), before);
  } else {
    EXPECT_EQ(check.output, std::string("not ready: ") + c.finding + "\n");
    EXPECT_EQ(check.exit_status, 1);
    // Searching from position 0 makes this a prefix test, as more output follows the refusal.
    EXPECT_EQ(run.output.rfind(std::string(kBanner) + AfterWord(c.finding) + "\r\n", 0), 0u)
        << run.output;
    EXPECT_EQ(run.output.find(kRenaming), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(kUnchanged), std::string::npos) << run.output;
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(folder.Snapshot(), files_before) << run.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Processes, Ownership, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OwnershipCase>& tested) {
                           // Becomes the last part of the test's name, so `what` must be unique
                           // and hold only letters, digits and underscores.
                           return std::string(tested.param.what);
                         });

}  // namespace
}  // namespace quorvane::testing
