// Who may use the data after an upgrade: the new file has the old one's owner, group, bits, ACL
// and extended attributes, or the run refuses before changing anything.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "access_support.h"
#include "file_mode.h"
#include "strace_support.h"

namespace quorvane::testing {
namespace {

// What `user` gets when opening `path` for reading and for writing: "rw", "r-", "-w" or "--";
// nothing when the probe could not run as that user.
std::string OpenableAs(const User& user, const std::string& path) {
  // The path travels as $0, so the shell never parses it as code. Each open sits in a subshell
  // because a failed redirection on exec ends a POSIX shell, and the second answer must still be
  // given. The write probe opens for appending, which neither truncates nor changes an existing
  // file, so a data file can be probed before the upgrade and still be compared afterwards.
  std::vector<std::string> probe = As(user);
  probe.insert(probe.end(), {"sh", "-c",
                             "(exec 3<\"$0\") 2>/dev/null && r=r || r=-; "
                             "(exec 3>>\"$0\") 2>/dev/null && w=w || w=-; printf %s \"$r$w\"",
                             path});
  return RunCommand(probe).output;
}

// Runs a command that sets the test up; false when it failed.
bool Prepare(const std::vector<std::string>& command) {
  return RunCommand(command).exit_status == 0;
}

// The access ACL as text that can be compared between files: the omitted header would name the
// file, which differs between QUORVANE.CHP and QUORVANE.OLD. Numeric ids keep the text independent
// of whether the test users have names on this machine.
std::string AclOf(const std::string& path) {
  return RunCommand({"getfacl", "--omit-header", "--absolute-names", "--numeric", path}).output;
}

// The user and trusted attributes, in hexadecimal, without the line that names the file.
std::string AttributesOf(const std::string& path) {
  // The pattern leaves out the security and system attributes, so ACLs and file capabilities do
  // not show here; the tests for those ask getfacl and getcap. With hexadecimal values, each
  // attribute reads as name=0x and its bytes, zero bytes included.
  const std::string dump = RunCommand({"getfattr", "--absolute-names", "--dump", "--match",
                                       "^(user|trusted)\\.", "--encoding=hex", path})
                               .output;
  // getfattr prints nothing for a file without matching attributes; there is then no line end to
  // find and the empty dump is returned as it is.
  const std::size_t first_line_end = dump.find('\n');
  return first_line_end == std::string::npos ? dump : dump.substr(first_line_end + 1);
}

// A successful upgrade whose new file has exactly the access of the old one.
void ExpectConvertedWithSameAccess(const ScratchFolder& folder, const std::vector<std::byte>& data,
                                   const struct stat& before, const RunResult& run,
                                   const std::string& what) {
  EXPECT_EQ(run.output, kSuccessTranscript) << what;
  EXPECT_EQ(run.exit_status, 0) << what;
  EXPECT_TRUE(IsConverted(folder, data)) << what;
  // Describe covers owner, group and the twelve mode bits only. Callers that set ACLs, attributes
  // or capabilities compare those themselves. `before` has to be taken before the run, when
  // QUORVANE.CHP is still the old file.
  EXPECT_EQ(Describe(StatusOf(folder.PathOf("QUORVANE.CHP"))), Describe(before)) << what;
  EXPECT_EQ(Describe(StatusOf(folder.PathOf("QUORVANE.OLD"))), Describe(before)) << what;
}

// The mask must not reach the result: a file simply created with 0640 under umask 077 would end as
// 0600, and one with 0444 as 0400. Under 022 these three modes lose nothing, but a new file left
// at the usual 0666 less the mask would show as 0644.
TEST(NewFileAccess, KeepsThePermissionBitsOfTheVersion12File) {
  for (const mode_t mode : {0600u, 0640u, 0444u}) {
    for (const mode_t mask : {022u, 077u}) {
      // A folder for each run, since a finished upgrade leaves QUORVANE.OLD behind and the next
      // one would not start from the same state.
      ScratchFolder folder;
      const std::vector<std::byte> data = RandomBytes(1380, 33);
      folder.Write("QUORVANE.CHP", data, mode);
      RunOptions options;
      options.umask = mask;
      const RunResult run = RunUtility(folder.Path(), options);
      EXPECT_EQ(run.output, kSuccessTranscript);
      EXPECT_EQ(ModeOf(folder.PathOf("QUORVANE.CHP")), mode)
          << std::oct << mode << " under umask " << mask;
      EXPECT_EQ(ModeOf(folder.PathOf("QUORVANE.OLD")), mode)
          << std::oct << mode << " under umask " << mask;
    }
  }
}

TEST(NewFileAccess, AReadOnlyDataFileConvertsForItsOwnerAndBothFilesKeepItsBits) {
  ScratchFolder folder;
  const std::vector<std::byte> data = RandomBytes(1380, 23);
  folder.Write("QUORVANE.CHP", data, 0444);
  ASSERT_EQ(::chown(folder.PathOf("QUORVANE.CHP").c_str(), kNobody, kNobody), 0);
  // Run as the owner, not as root: root passes over permission bits, so 0444 would hold nothing
  // back and the case would prove nothing.
  const RunResult run = RunUtility(folder.Path(), RunAs(kNobodyUser));
  EXPECT_EQ(run.output, kSuccessTranscript);
  EXPECT_TRUE(IsConverted(folder, data));
  EXPECT_EQ(ModeOf(folder.PathOf("QUORVANE.OLD")), 0444u);
  EXPECT_EQ(ModeOf(folder.PathOf("QUORVANE.CHP")), 0444u);
}

// A file that root creates belongs to root, so the upgrade has to hand the new one over; otherwise
// the owner of a 0600 file could no longer open it.
TEST(NewFileAccess, AnUpgradeRunByRootLeavesTheFileToItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can upgrade another user's folder";
  ScratchFolder folder;
  const std::vector<std::byte> data = RandomBytes(1380, 34);
  folder.Write("QUORVANE.CHP", data, 0600);
  ASSERT_EQ(::chown(folder.PathOf("QUORVANE.CHP").c_str(), kNobody, kNobody), 0);
  const RunResult run = RunUtility(folder.Path());
  EXPECT_EQ(run.output, kSuccessTranscript);
  struct stat status {};
  // Fatal on failure, because the zeroed structure would otherwise be compared as if it were the
  // file's status.
  ASSERT_EQ(::stat(folder.PathOf("QUORVANE.CHP").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, kNobody);
  EXPECT_EQ(status.st_gid, kNobody);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST(Acls, TheNewFileGrantsAndDeniesExactlyWhatTheOldOneDid) {
  if (const std::string why = WhyNotRootWith({"setpriv", "setfacl", "getfacl"}); !why.empty())
    GTEST_SKIP() << why;
  struct Case {
    std::string what;
    mode_t mode;
    std::string file_acl;            // for setfacl -m on the data file; empty for none
    std::string folder_default_acl;  // for setfacl -d -m on the folder, after the data file
    User probe;
    std::string access;  // what the probe may do with the data file
  };
  // In the mask case, mode 0660 gives the owning group rw and the mask r cuts that to r-, which is
  // what a member of the group gets. In the denied case, the named entry wins over the read that
  // group and others have in 0644, because ACL checks look at named users first.
  const Case cases[] = {
      {"a named user granted more than others", 0640, "u:1000:rw", "", kPlainUser, "rw"},
      {"a named user denied what group and others have", 0644, "u:1000:---", "", kDataGroupMember,
       "--"},
      {"a mask narrower than the group's entry", 0660, "u:1001:rw,m::r", "", kDataGroupMember,
       "r-"},
      {"a folder's default ACL for a file without one", 0640, "", "u:1000:rwx", kPlainUser, "--"},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    const std::vector<std::byte> data = RandomBytes(1380, 41);
    folder.Write("QUORVANE.CHP", data, c.mode);
    const std::string data_file = folder.PathOf("QUORVANE.CHP");
    ASSERT_EQ(::chown(data_file.c_str(), 0, kDataGroup), 0);
    // A refused setfacl is taken as a file system without ACLs and skips the whole test, not just
    // the one case.
    if (!c.file_acl.empty() && !Prepare({"setfacl", "-m", c.file_acl, data_file}))
      GTEST_SKIP() << "the scratch folder's file system keeps no ACLs";
    if (!c.folder_default_acl.empty()) {
      // Files inherit a default ACL when they are created. The data file already exists and stays
      // without one, while the new file made in this folder would let user 1000 in unless the
      // upgrade takes the inherited entries away.
      ASSERT_TRUE(Prepare({"setfacl", "-d", "-m", c.folder_default_acl, folder.Path()}));
    }
    const std::string acl = AclOf(data_file);
    // Taken after setfacl, which can change the mode bits: where an ACL has a mask, the group bits
    // show the mask. Adding rw for a named user to a 0640 file raises the mask to rw, and the mode
    // then reads 0660.
    const struct stat before = StatusOf(data_file);
    // The case is what it says before the run.
    ASSERT_EQ(OpenableAs(c.probe, data_file), c.access) << c.what;

    const RunResult run = RunUtility(folder.Path());
    ExpectConvertedWithSameAccess(folder, data, before, run, c.what);
    // The ACL text and the probe check different things: the text shows entries that differ
    // without affecting this one user, and the probe shows what the kernel really grants.
    EXPECT_EQ(AclOf(data_file), acl) << c.what;
    EXPECT_EQ(AclOf(folder.PathOf("QUORVANE.OLD")), acl) << c.what;
    EXPECT_EQ(OpenableAs(c.probe, data_file), c.access) << c.what;
  }
}

struct Placement {
  uid_t owner;
  gid_t group;
  mode_t mode;
};

// Returns void because the fatal assertions need that. A failed one ends only this function and
// marks the test as failed; the calling test goes on.
void Place(const std::string& path, const Placement& placement) {
  ASSERT_EQ(::chown(path.c_str(), placement.owner, placement.group), 0) << path;
  // After the change of owner, which clears set-ID bits.
  ASSERT_EQ(::chmod(path.c_str(), placement.mode), 0) << path;
}

TEST(Owners, TheNewFileHasTheOldOnesOwnerGroupAndBits) {
  if (const std::string why = WhyNotRootWith({"setpriv"}); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    std::string what;
    std::optional<User> runner;  // root when empty
    Placement folder;
    Placement data_file;
  };
  // Files this user creates in an ordinary folder get the primary group, kOtherGroup. Membership
  // of kDataGroup is what allows the new file to be moved to the old one's group without root.
  const User member_with_other_primary_group = {kUser, kOtherGroup, {kDataGroup}};
  // In a folder with 02000 set, new files take the folder's group instead of their creator's, so
  // even root has to change it. Mode 06750 is set-user-ID (04000) and set-group-ID (02000) on top
  // of 0750; a change of owner or group can clear both, so they only survive if the bits are set
  // after it.
  const Case cases[] = {
      {"root in a set-group-ID folder of another group",
       std::nullopt,
       {0, kFolderGroup, 02777},
       {0, kDataGroup, 0640}},
      {"root, with set-ID bits",
       std::nullopt,
       {0, kFolderGroup, 02777},
       {kUser, kDataGroup, 06750}},
      {"the owner, a member of the file's group, another primary group",
       member_with_other_primary_group,
       {0, 0, 0777},
       {kUser, kDataGroup, 0640}},
      {"the owner, a member of the file's group, with the set-group-ID bit",
       member_with_other_primary_group,
       {0, 0, 0777},
       {kUser, kDataGroup, 02750}},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    const std::vector<std::byte> data = RandomBytes(1380, 42);
    folder.Write("QUORVANE.CHP", data);
    Place(folder.Path(), c.folder);
    Place(folder.PathOf("QUORVANE.CHP"), c.data_file);
    const struct stat before = StatusOf(folder.PathOf("QUORVANE.CHP"));
    // Without a runner the utility runs with the test's own identity, which is root once the skip
    // above has been passed.
    const RunResult run =
        c.runner ? RunUtility(folder.Path(), RunAs(*c.runner)) : RunUtility(folder.Path());
    ExpectConvertedWithSameAccess(folder, data, before, run, c.what);
  }
}

TEST(Owners, AnOrdinaryUserIsRefusedAFileTheNewOneCouldNotBeGivenLikeIt) {
  if (const std::string why = WhyNotRootWith({"setpriv"}); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    std::string what;
    Placement data_file;
    std::string reason;
  };
  const Case cases[] = {
      {"another user's file",
       {kOtherUser, kOtherGroup, 0644},
       "QUORVANE.CHP belongs to user 1001, and this user cannot give the new file that owner.\r\n"
       "Run the upgrade as that user or as root, so that the new file keeps the same access.\r\n"},
      {"a group the user is not in",
       {kUser, kDataGroup, 0640},
       "QUORVANE.CHP belongs to group 1500, which this user is not a member of.\r\n"
       "Run the upgrade as a member of that group or as root, so that the new file keeps the "
       "same access.\r\n"},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    const std::vector<std::byte> data = RandomBytes(1380, 43);
    folder.Write("QUORVANE.CHP", data);
    // The user owns the folder and may create and rename in it, so the only ground for refusing is
    // the owner or group of the data file.
    Place(folder.Path(), {kUser, kUser, 0755});
    Place(folder.PathOf("QUORVANE.CHP"), c.data_file);
    const std::string before = Describe(StatusOf(folder.PathOf("QUORVANE.CHP")));
    const RunResult run = RunUtility(folder.Path(), RunAs(kPlainUser));
    // The whole output is compared, so a message about any step begun before the refusal would
    // fail the test as well.
    EXPECT_EQ(run.output, std::string(kBanner) + c.reason + kUnchanged) << c.what;
    EXPECT_EQ(run.exit_status, 1) << c.what;
    EXPECT_TRUE(IsUnchanged(folder, data)) << c.what;
    EXPECT_EQ(Describe(StatusOf(folder.PathOf("QUORVANE.CHP"))), before) << c.what;
  }
}

TEST(ExtendedAttributes, TheNewFileCarriesTheOldOnesAttributes) {
  if (const std::string why = WhyNotRootWith({"setpriv", "setfattr", "getfattr"}); !why.empty())
    GTEST_SKIP() << why;
  struct Case {
    std::string what;
    std::optional<User> runner;  // root when empty
    Placement data_file;
    std::vector<std::pair<std::string, std::string>> attributes;  // name, value for setfattr
    mode_t umask = 022;
  };
  // Trusted attributes can be read and set only with administrator capabilities, so the cases that
  // use them run as root. setfattr takes a value starting with 0x as hexadecimal: the checksum is
  // stored as four bytes, the first of them zero, and a copy that treated values as C strings
  // would lose it.
  const Case cases[] = {
      {"root, user and trusted attributes",
       std::nullopt,
       {0, kDataGroup, 0640},
       {{"user.origin", "field station"},
        {"user.checksum", "0x00ff10e7"},
        {"trusted.reviewed", "yes"}}},
      {"the owner of a read-only file",
       kPlainUser,
       {kUser, kUser, 0444},
       {{"user.origin", "field station"}}},
      // A umask that takes the owner's write away must not keep the owner from the attributes.
      {"the owner under a umask of 0222",
       kPlainUser,
       {kUser, kUser, 0640},
       {{"user.origin", "field station"}},
       0222},
      {"root under a umask of 0777",
       std::nullopt,
       {kUser, kDataGroup, 0660},
       {{"user.origin", "field station"}, {"trusted.reviewed", "yes"}},
       0777},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    const std::vector<std::byte> data = RandomBytes(1380, 44);
    folder.Write("QUORVANE.CHP", data);
    const std::string data_file = folder.PathOf("QUORVANE.CHP");
    for (const auto& [name, value] : c.attributes) {
      if (!Prepare({"setfattr", "-n", name, "-v", value, data_file}))
        GTEST_SKIP() << "the scratch folder's file system keeps no " << name << " attribute";
    }
    Place(data_file, c.data_file);
    const std::string attributes = AttributesOf(data_file);
    for (const auto& [name, value] : c.attributes) {
      // Guards the comparison at the end: if the dump were empty before the run, an empty one
      // after it would count as equal although nothing had been carried over.
      ASSERT_NE(attributes.find(name + "=0x"), std::string::npos) << attributes;
    }
    const struct stat before = StatusOf(data_file);

    RunOptions options = c.runner ? RunAs(*c.runner) : RunOptions{};
    // A file created with 0640 under umask 0222 comes out as 0440, and Linux asks for write
    // permission on the file before it sets a user attribute. Under 0777 it comes out with no bits
    // at all. The final mode must match the old file's in both cases.
    options.umask = c.umask;
    const RunResult run = RunUtility(folder.Path(), options);
    ExpectConvertedWithSameAccess(folder, data, before, run, c.what);
    EXPECT_EQ(AttributesOf(data_file), attributes) << c.what;
  }
}

// The kernel takes a file's capabilities away at every write to it, and at a change of owner:
// the new file must end with them all the same.
TEST(ExtendedAttributes, TheNewFileKeepsTheOldOnesFileCapabilities) {
  if (const std::string why = WhyNotRootWith({"setcap", "getcap"}); !why.empty())
    GTEST_SKIP() << why;
  struct Case {
    std::string what;
    Placement data_file;
  };
  const Case cases[] = {
      {"a file of root's", {0, 0, 0755}},
      {"a file of another user's", {kUser, kDataGroup, 0750}},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    const std::vector<std::byte> data = RandomBytes(1380, 45);
    folder.Write("QUORVANE.CHP", data);
    const std::string data_file = folder.PathOf("QUORVANE.CHP");
    // Before setcap, because the change of owner would take the capabilities away again.
    Place(data_file, c.data_file);
    if (!Prepare({"setcap", "cap_net_raw,cap_net_bind_service+ep", data_file}))
      GTEST_SKIP() << "the scratch folder's file system keeps no file capabilities";
    const std::string capabilities = RunCommand({"getcap", "-n", data_file}).output;
    // getcap lists capabilities in the order of their numbers, so net_bind_service comes first
    // although setcap was given net_raw first.
    ASSERT_NE(capabilities.find("cap_net_bind_service,cap_net_raw=ep"), std::string::npos)
        << capabilities;
    const struct stat before = StatusOf(data_file);

    const RunResult run = RunUtility(folder.Path());
    ExpectConvertedWithSameAccess(folder, data, before, run, c.what);
    // getcap's line includes the path; both readings are of the same path, so the lines can be
    // compared whole.
    EXPECT_EQ(RunCommand({"getcap", "-n", data_file}).output, capabilities) << c.what;
  }
}

// The capabilities go back onto the new file after the write; where that fails, the run must
// not call the upgrade complete with a file that lost them.
TEST(ExtendedAttributes, CapabilitiesThatCannotBeGivenBackAfterTheWriteUndoTheUpgrade) {
  if (const std::string why = WhyNotRootWith({"setcap", "getcap", "strace"}); !why.empty())
    GTEST_SKIP() << why;
  const std::vector<std::byte> data = RandomBytes(1380, 46);
  const auto prepare = [&](const ScratchFolder& folder) {
    folder.Write("QUORVANE.CHP", data, 0755);
    return Prepare({"setcap", "cap_net_raw+ep", folder.PathOf("QUORVANE.CHP")});
  };
  // Which fsetxattr of a run puts the capabilities back: the last one that names them.
  ScratchFolder traced;
  if (!prepare(traced)) GTEST_SKIP() << "the scratch folder's file system keeps no capabilities";
  // Beside the folder, not in it, so that the utility finds no extra file where it works.
  const std::string trace = traced.Path() + ".trace";
  RunOptions tracing = Traced("trace=fsetxattr");
  // Depends on the order in which Traced builds its command: the element at index 3 is the name of
  // the file strace writes to.
  tracing.wrapper[3] = trace;
  ASSERT_EQ(RunUtility(traced.Path(), tracing).exit_status, 0);
  std::ifstream lines(trace);
  // Counts from 1 over all fsetxattr calls, whatever attribute they set, and remembers the last
  // that names the capabilities. If the calls set an ACL, the capabilities and the capabilities
  // again, given_back ends as 3.
  int count = 0;
  int given_back = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("fsetxattr(", 0) != 0) continue;
    ++count;
    if (line.find("\"security.capability\"") != std::string::npos) given_back = count;
  }
  std::remove(trace.c_str());
  // At 1 the injected error would strike the run's first fsetxattr, which is the failed creation
  // tested further down and not a failure after the write.
  ASSERT_GT(given_back, 1) << "the capabilities were set only once";

  // The traced folder is converted by now. A fresh one with the same data, mode and capabilities
  // should lead to the same sequence of calls, which the position found above relies on.
  ScratchFolder folder;
  ASSERT_TRUE(prepare(folder));
  const std::string capabilities =
      RunCommand({"getcap", "-n", folder.PathOf("QUORVANE.CHP")}).output;
  const RunResult run =
      RunUtility(folder.Path(), Traced(InjectionAt("fsetxattr", "error=EIO", given_back)));
  EXPECT_EQ(run.exit_status, 1) << run.output;
  // The failure is reported as one of closing the new file, since the capabilities go back on only
  // once its data is written.
  EXPECT_NE(run.output.find("Could not close QUORVANE.CHP: error 31 ("), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find(kUnchanged), std::string::npos) << run.output;
  EXPECT_TRUE(IsUnchanged(folder, data));
  // A rename leaves capabilities in place while a write strips them, so this also tells that the
  // old file itself is back under its name.
  EXPECT_EQ(RunCommand({"getcap", "-n", folder.PathOf("QUORVANE.CHP")}).output, capabilities);
}

// The new file is made, cannot be given the old one's access, and cannot be removed at once:
// the run takes it back as a file it made, and where that fails too, it names the file in its
// advice, which then works as it reads.
TEST(NewFileAccess, ANewFileThatCannotBeGivenTheAccessNorRemovedIsTakenBackOrNamed) {
  if (const std::string why = WhyNotRootWith({"strace"}); !why.empty()) GTEST_SKIP() << why;
  const std::vector<std::byte> data = RandomBytes(1380, 47);
  const std::string refused_access = InjectionAt("fsetxattr", "error=EIO", 1);
  {
    SCOPED_TRACE("only the first removal fails");
    ScratchFolder folder;
    folder.Write("QUORVANE.CHP", data);
    // Only the first unlink fails, so a later attempt to remove the new file succeeds and the old
    // file can get its name back.
    const RunResult run = RunUtility(
        folder.Path(), Traced(refused_access, {"-e", InjectionAt("unlink", "error=EBUSY", 1)}));
    // If the run never calls fsetxattr, the injected error never strikes and the upgrade simply
    // succeeds; there is nothing to test then.
    if (run.exit_status == 0) GTEST_SKIP() << "this file system sets no access through fsetxattr";
    EXPECT_EQ(run.exit_status, 1) << run.output;
    EXPECT_NE(run.output.find("Could not create QUORVANE.CHP: error 31 ("), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find(kUnchanged), std::string::npos) << run.output;
    EXPECT_TRUE(IsUnchanged(folder, data));
  }
  SCOPED_TRACE("every removal fails");
  ScratchFolder folder;
  folder.Write("QUORVANE.CHP", data);
  // With no position given, the injection fails each unlink of the run, so the new file stays and
  // the old data has to stay under the backup name.
  const RunResult run = RunUtility(
      folder.Path(), Traced(refused_access, {"-e", "inject=unlink:error=EBUSY"}));
  EXPECT_EQ(run.exit_status, 1) << run.output;
  EXPECT_NE(run.output.find("Could not remove the unfinished QUORVANE.CHP: error 31 ("),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Your version 1.2 data is in QUORVANE.OLD; QUORVANE.CHP is an "
                            "unfinished new file.\r\nDelete QUORVANE.CHP, rename QUORVANE.OLD to "
                            "QUORVANE.CHP, then run the upgrade again.\r\n"),
            std::string::npos)
      << run.output;
  // Nothing is lost: the old data is whole in the backup. The new file is still empty because the
  // access is set before any data is written.
  EXPECT_EQ(folder.Read("QUORVANE.OLD"), data);
  EXPECT_TRUE(folder.Read("QUORVANE.CHP").empty());
  // The advice, followed.
  std::filesystem::remove(folder.PathOf("QUORVANE.CHP"));
  // The injected errors applied only to the traced run, so the removal and rename work here as
  // they would for a user following the advice.
  std::filesystem::rename(folder.PathOf("QUORVANE.OLD"), folder.PathOf("QUORVANE.CHP"));
  ExpectUpgradeThenBackupFound(folder, data);
}

}  // namespace
}  // namespace quorvane::testing
