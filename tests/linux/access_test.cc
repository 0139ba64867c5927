// What AccessModel::ApplyTo answers when a new file cannot end with its model's access: the
// calls it tolerates on file systems without owners or ACLs must not hide a difference.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "host/linux/file_access.h"
#include "mounted_image.h"
#include "posix_users.h"
#include "scratch_folder.h"

namespace quorvane {
namespace {

using testing::BecomeUser;
using testing::ImageKind;
using testing::kDataGroup;
using testing::kOtherGroup;
using testing::kOtherUser;
using testing::kUser;
using testing::MountedImage;
using testing::ScratchFolder;

// Gives `created` the access of `model` and returns ApplyTo's answer, or -1 when the files
// could not be opened.
int ApplyModel(const std::string& model, const std::string& created) {
  const int model_descriptor = ::open(model.c_str(), O_RDONLY | O_CLOEXEC);
  if (model_descriptor < 0) return -1;
  AccessModel access;
  if (access.Read(model_descriptor) != 0) return -1;
  const int descriptor =
      ::open(created.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, access.CreationMode());
  struct stat now {};
  if (descriptor < 0 || ::fstat(descriptor, &now) != 0) return -1;
  const int result = access.ApplyTo(descriptor, now);
  ::close(descriptor);
  ::close(model_descriptor);
  return result;
}

TEST(AccessModel, AnOrdinaryUserCannotGiveAnotherOwnerOrAForeignGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give the models to other users";
  struct Case {
    const char* what;
    uid_t owner;
    gid_t group;
    int answer;
  };
  const Case cases[] = {
      {"the user's own file and group", kUser, kUser, 0},
      {"a group the user is not in", kUser, kDataGroup, EPERM},
      {"another user's file", kOtherUser, kOtherGroup, EPERM},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    folder.Write("MODEL", {}, 0644);
    ASSERT_EQ(::chown(folder.PathOf("MODEL").c_str(), c.owner, c.group), 0);
    EXPECT_EXIT(
        {
          if (!BecomeUser(kUser)) std::_Exit(100);
          std::_Exit(ApplyModel(folder.PathOf("MODEL"), folder.PathOf("NEW")) & 0xFF);
        },
        ::testing::ExitedWithCode(c.answer), "")
        << c.what;
  }
}

std::string Permissions(mode_t bits) {
  return std::string(bits & 4 ? "r" : "-") + (bits & 2 ? "w" : "-") + (bits & 1 ? "x" : "-");
}

class AccessModelWithoutAcls : public ::testing::TestWithParam<ImageKind> {
 protected:
  void SetUp() override {
    image_.emplace(GetParam(), mounted.Path());
    if (!image_->Mounted()) GTEST_SKIP() << image_->WhyNotMounted();
  }

  ScratchFolder mounted;
  std::optional<MountedImage> image_;
  ScratchFolder with_acls;
};

TEST_P(AccessModelWithoutAcls, AnAclThatCannotBeKeptFailsTheOutcomeCheck) {
  // A model on a file system with ACLs, with the owner and bits that every file has here.
  const int probe = ::open(mounted.PathOf("PROBE").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(probe, 0);
  struct stat here {};
  ASSERT_EQ(::fstat(probe, &here), 0);
  ::close(probe);
  const mode_t bits = here.st_mode & 0777;
  for (const char* name : {"PLAIN", "NAMED_USER"}) {
    with_acls.Write(name, {}, bits);
    ASSERT_EQ(::chown(with_acls.PathOf(name).c_str(), here.st_uid, here.st_gid), 0);
  }
  // The mask equals the group's bits, so the named user leaves the bits as they were.
  const std::string text = "u::" + Permissions(bits >> 6) +
                           ",u:1000:rwx,g::" + Permissions(bits >> 3) +
                           ",m::" + Permissions(bits >> 3) + ",o::" + Permissions(bits);
  const acl_t acl = ::acl_from_text(text.c_str());
  ASSERT_NE(acl, nullptr) << text;
  const bool set =
      ::acl_set_file(with_acls.PathOf("NAMED_USER").c_str(), ACL_TYPE_ACCESS, acl) == 0;
  ::acl_free(acl);
  if (!set) GTEST_SKIP() << "the scratch folder's file system keeps no ACLs";
  struct stat model {};
  ASSERT_EQ(::stat(with_acls.PathOf("NAMED_USER").c_str(), &model), 0);
  ASSERT_EQ(model.st_mode & 0777, bits);

  EXPECT_EQ(ApplyModel(with_acls.PathOf("PLAIN"), mounted.PathOf("FROM_PLAIN")), 0);
  EXPECT_EQ(ApplyModel(with_acls.PathOf("NAMED_USER"), mounted.PathOf("FROM_NAMED_USER")), EPERM);
}

INSTANTIATE_TEST_SUITE_P(Images, AccessModelWithoutAcls,
                         ::testing::Values(ImageKind::kFatThroughFuse,
                                           ImageKind::kExfatThroughFuse),
                         [](const ::testing::TestParamInfo<ImageKind>& kind) {
                           return testing::NameOf(kind.param);
                         });

}  // namespace
}  // namespace quorvane
