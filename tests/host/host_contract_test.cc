// The contract of host.h, case by case, run against the host of this build on the real file
// system (POSIX here, Windows under wine) and against the in-memory host the other tests use,
// so that the layers above read the same answers from each.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "contract_world.h"
#include "scratch_folder.h"

namespace quorvane {
namespace {

using testing::ContractWorld;
using testing::RandomBytes;
using testing::WorldKind;
using Entries = std::map<std::string, std::vector<std::byte>>;

class HostContract : public ::testing::TestWithParam<WorldKind> {
 protected:
  std::unique_ptr<ContractWorld> world = testing::MakeWorld(GetParam());
  Host& host = world->TheHost();

  std::string Name(const std::string& entry) const { return world->NameOf(entry); }
  // Opened as the upgrade opens its data file: denying all others, which still lets this
  // process rename it.
  HostHandle Open(const std::string& entry, FileAccess access) {
    HostHandle handle = 0;
    EXPECT_EQ(host.OpenFile(Name(entry).c_str(), access, kDosDenyAll, handle).code, 0) << entry;
    return handle;
  }
};

TEST_P(HostContract, AFindWithNoMatchAnswers18AndOneInAMissingFolder3) {
  world->AddFile("PLAIN.TXT", {});
  world->AddFolder("FOLDER.CHP");
  struct Case {
    const char* pattern;
    std::uint16_t code;
  };
  for (const Case& c : {Case{"QUORVANE.CHP", kDosNoMoreFiles}, Case{"FOLDER.CHP", kDosNoMoreFiles},
                        Case{"NO_SUCH_FOLDER/PLAIN.TXT", kDosPathNotFound},
                        Case{"PLAIN.TXT/PLAIN.TXT", kDosPathNotFound}}) {
    FoundName found;
    EXPECT_EQ(host.FindFirstFile(Name(c.pattern).c_str(), found).code, c.code) << c.pattern;
  }
}

TEST_P(HostContract, EnteringAMissingFolderOrAFileAnswers3) {
  world->AddFile("PLAIN.TXT", {});
  for (const char* folder : {"NO_SUCH_FOLDER", "PLAIN.TXT"}) {
    EXPECT_EQ(host.EnterFolder(Name(folder).c_str()).code, kDosPathNotFound) << folder;
  }
}

TEST_P(HostContract, OpeningAMissingNameAnswers2AndAFolder5) {
  world->AddFolder("FOLDER.CHP");
  for (const auto& [entry, code] :
       {std::pair{"QUORVANE.CHP", kDosFileNotFound}, std::pair{"FOLDER.CHP", kDosAccessDenied}}) {
    HostHandle handle = 0;
    EXPECT_EQ(host.OpenFile(Name(entry).c_str(), FileAccess::kRead, 0, handle).code, code) << entry;
  }
}

TEST_P(HostContract, ARenameOntoANameInAnyLetterCaseAnswers5AndChangesNothing) {
  world->AddFile("A", RandomBytes(5, 1));
  world->AddFile("b", RandomBytes(5, 2));
  const Entries before = world->Entries();
  for (const char* target : {"b", "B"}) {
    EXPECT_EQ(host.RenameFile(Name("A").c_str(), Name(target).c_str()).code, kDosAccessDenied)
        << target;
  }
  EXPECT_EQ(host.RenameFile(Name("MISSING").c_str(), Name("C").c_str()).code, kDosFileNotFound);
  EXPECT_EQ(world->Entries(), before);

  EXPECT_EQ(host.RenameFile(Name("a").c_str(), Name("C").c_str()).code, 0);
  EXPECT_EQ(world->Entries(), (Entries{{"C", RandomBytes(5, 1)}, {"b", RandomBytes(5, 2)}}));
}

TEST_P(HostContract, AnExclusiveCreateOntoANameInAnyLetterCaseAnswers5AndChangesNothing) {
  world->AddFile("taken", RandomBytes(3, 3));
  const Entries before = world->Entries();
  for (const char* name : {"taken", "TAKEN"}) {
    HostHandle handle = 0;
    EXPECT_EQ(
        host.CreateFile(Name(name).c_str(), CreateMode::kNew, FileAccess::kWrite, nullptr, handle)
            .code,
        kDosAccessDenied)
        << name;
  }
  EXPECT_EQ(world->Entries(), before);
}

TEST_P(HostContract, ATruncatingCreateAndARemoveTakeTheEntryInAnotherLetterCase) {
  world->AddFile("data", RandomBytes(7, 4));
  world->AddFile("other", RandomBytes(7, 5));
  HostHandle handle = 0;
  ASSERT_EQ(host.CreateFile(Name("DATA").c_str(), CreateMode::kTruncate, FileAccess::kWrite,
                            nullptr, handle)
                .code,
            0);
  EXPECT_EQ(host.CloseFile(handle).code, 0);
  EXPECT_EQ(world->Entries(), (Entries{{"data", {}}, {"other", RandomBytes(7, 5)}}));

  EXPECT_EQ(host.RemoveFile(Name("OTHER").c_str()).code, 0);
  EXPECT_EQ(world->Entries(), (Entries{{"data", {}}}));
}

TEST_P(HostContract, IsSameFileFollowsTheOpenFileAcrossARenameAndAnswersNoForAMissingName) {
  world->AddFile("FIRST", RandomBytes(4, 6));
  world->AddFile("SECOND", RandomBytes(4, 6));
  const HostHandle first = Open("FIRST", FileAccess::kRead);
  ASSERT_EQ(host.RenameFile(Name("FIRST").c_str(), Name("MOVED").c_str()).code, 0);
  struct Case {
    const char* name;
    bool same;
  };
  for (const Case& c : {Case{"MOVED", true}, Case{"SECOND", false}, Case{"FIRST", false}}) {
    bool same = !c.same;
    EXPECT_EQ(host.IsSameFile(first, Name(c.name).c_str(), same).code, 0) << c.name;
    EXPECT_EQ(same, c.same) << c.name;
  }
  EXPECT_EQ(host.CloseFile(first).code, 0);
}

TEST_P(HostContract, AHandleThatIsNotOpenFailsEveryCallWithNoOtherEffect) {
  world->AddFile("CLOSED", RandomBytes(4, 7));
  world->AddFile("OPEN", RandomBytes(4, 8));
  const HostHandle closed = Open("CLOSED", FileAccess::kReadWrite);
  ASSERT_EQ(host.CloseFile(closed).code, 0);
  const HostHandle open = Open("OPEN", FileAccess::kReadWrite);
  const Entries before = world->Entries();

  std::array<std::byte, 4> bytes{};
  std::size_t transferred = 0;
  UpgradeLimits limits;
  std::uint32_t length = 0;
  bool same = false;
  AccessCheck check;
  HostHandle created = 0;
  const std::vector<std::pair<const char*, HostError>> calls = {
      {"close", host.CloseFile(closed)},
      {"seek", host.SeekFile(closed, 0)},
      {"length", host.FileLength(closed, length)},
      {"read", host.ReadFile(closed, bytes, transferred)},
      {"write", host.WriteFile(closed, bytes, transferred)},
      {"same", host.IsSameFile(closed, Name("CLOSED").c_str(), same)},
      {"access", host.CheckAccessCanBeKept(closed, check)},
      {"limits", host.CheckUpgradeLimits(closed, limits)},
      {"create like", host.CreateFile(Name("NEW").c_str(), CreateMode::kNew, FileAccess::kWrite,
                                      &closed, created)},
  };
  for (const auto& [call, error] : calls) EXPECT_NE(error.code, 0) << call;
  EXPECT_EQ(world->Entries(), before);

  EXPECT_EQ(host.ReadFile(open, bytes, transferred).code, 0);
  EXPECT_EQ(std::vector<std::byte>(bytes.begin(), bytes.end()), RandomBytes(4, 8));
  EXPECT_EQ(host.CloseFile(open).code, 0);
}

TEST_P(HostContract, AWriteBeyondTheRoomLeftIsAShortTransferWithItsCause) {
  constexpr std::size_t kRoom = 16 * 1024;
  if (const std::string why_not = world->LimitSpace(kRoom); !why_not.empty()) {
    GTEST_SKIP() << why_not;
  }
  HostHandle handle = 0;
  ASSERT_EQ(
      host.CreateFile(Name("BIG").c_str(), CreateMode::kNew, FileAccess::kWrite, nullptr, handle)
          .code,
      0);
  const std::vector<std::byte> bytes = RandomBytes(4 * kRoom, 9);
  std::size_t transferred = 0;
  const HostError error = host.WriteFile(handle, bytes, transferred);
  EXPECT_EQ(error.code, 0);
  EXPECT_NE(error.cause, 0);
  EXPECT_LT(transferred, bytes.size());
  host.CloseFile(handle);
}

// Held by another, the lock is busy to a probe and a try, and a wait takes it once the other
// lets go; a probe takes nothing.
TEST_P(HostContract, TheFolderLockIsProbedTriedAndWaitedForUntilTheOtherHolderLetsGo) {
  world->EnterTheFolder();
  LockState state = LockState::kNotKept;
  EXPECT_EQ(host.LockFolder(LockRequest::kProbe, state).code, 0);
  EXPECT_EQ(state, LockState::kFree);
  if (const std::string why_not = world->HoldTheFolderElsewhere(std::chrono::seconds(2));
      !why_not.empty()) {
    GTEST_SKIP() << why_not;
  }
  struct Step {
    LockRequest request;
    LockState state;
  };
  for (const Step& step :
       {Step{LockRequest::kProbe, LockState::kBusy}, Step{LockRequest::kTake, LockState::kBusy},
        Step{LockRequest::kWait, LockState::kHeld}, Step{LockRequest::kTake, LockState::kHeld}}) {
    state = LockState::kNotKept;
    EXPECT_EQ(host.LockFolder(step.request, state).code, 0) << static_cast<int>(step.request);
    EXPECT_EQ(state, step.state) << static_cast<int>(step.request);
  }
}

std::string WorldName(const ::testing::TestParamInfo<WorldKind>& world) {
  return world.param == WorldKind::kSystemHost ? "SystemHost" : "FakeHost";
}

INSTANTIATE_TEST_SUITE_P(OnEveryHost, HostContract,
                         ::testing::Values(WorldKind::kSystemHost, WorldKind::kFakeHost),
                         WorldName);

}  // namespace
}  // namespace quorvane
