// The contract of host.h, case by case, run against the host of this build on the real file
// system (POSIX here, Windows under wine) and against the in-memory host the other tests use,
// so that the layers above read the same answers from each.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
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
                        Case{"MISSING.*", kDosNoMoreFiles},
                        Case{"NO_SUCH_FOLDER/PLAIN.TXT", kDosPathNotFound},
                        Case{"NO_SUCH_FOLDER/*", kDosPathNotFound},
                        Case{"PLAIN.TXT/PLAIN.TXT", kDosPathNotFound}}) {
    FoundName found;
    EXPECT_EQ(host.FindFirstFile(Name(c.pattern).c_str(), found).code, c.code) << c.pattern;
  }
  // The one file found in another letter case, as it is spelled, and then no more.
  FoundName found;
  ASSERT_EQ(host.FindFirstFile(Name("plain.txt").c_str(), found).code, 0);
  EXPECT_EQ(found.View(), "PLAIN.TXT");
  EXPECT_EQ(host.FindNextFile(found).code, kDosNoMoreFiles);
}

TEST_P(HostContract, EnteringAMissingFolderOrAFileAnswers3) {
  world->AddFile("PLAIN.TXT", {});
  world->AddFolder("FOLDER");
  for (const char* folder : {"NO_SUCH_FOLDER", "NO_SUCH_FOLDER/DEEPER", "PLAIN.TXT"}) {
    EXPECT_EQ(host.EnterFolder(Name(folder).c_str()).code, kDosPathNotFound) << folder;
  }
  // The world puts the current folder back afterwards.
  world->EnterTheFolder();
  EXPECT_EQ(host.EnterFolder(Name("FOLDER").c_str()).code, 0);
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

// With or without the access of an open file to take, as the upgrade makes its new file.
TEST_P(HostContract, AnExclusiveCreateOntoANameInAnyLetterCaseAnswers5AndChangesNothing) {
  world->AddFile("taken", RandomBytes(3, 3));
  world->AddFile("model", RandomBytes(3, 4));
  // Taken first: a file that the host holds open denying all others may not be read meanwhile.
  const Entries before = world->Entries();
  const HostHandle model = Open("model", FileAccess::kRead);
  for (const HostHandle* access_like : {static_cast<const HostHandle*>(nullptr), &model}) {
    for (const char* name : {"taken", "TAKEN"}) {
      HostHandle handle = 0;
      EXPECT_EQ(host.CreateFile(Name(name).c_str(), CreateMode::kNew, FileAccess::kWrite,
                                access_like, handle)
                    .code,
                kDosAccessDenied)
          << name << (access_like != nullptr ? " like the model" : "");
    }
  }
  HostHandle created = 0;
  ASSERT_EQ(host.CreateFile(Name("FRESH").c_str(), CreateMode::kNew, FileAccess::kReadWrite,
                            &model, created)
                .code,
            0);
  EXPECT_EQ(host.CloseFile(created).code, 0);
  EXPECT_EQ(host.CloseFile(model).code, 0);
  // The refused creates changed nothing.
  Entries after = before;
  after["FRESH"] = {};
  EXPECT_EQ(world->Entries(), after);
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

// The upgrade looks once more at the new file it wrote, before the close, to say it is complete.
TEST_P(HostContract, IsSameFileKnowsANewFileThatIsWrittenAndNotYetClosed) {
  world->AddFile("MODEL", RandomBytes(4, 13));
  const HostHandle model = Open("MODEL", FileAccess::kRead);
  HostHandle created = 0;
  ASSERT_EQ(host.CreateFile(Name("NEW").c_str(), CreateMode::kNew, FileAccess::kReadWrite, &model,
                            created)
                .code,
            0);
  const std::vector<std::byte> bytes = RandomBytes(1382, 14);
  std::size_t transferred = 0;
  EXPECT_EQ(host.WriteFile(created, bytes, transferred).code, 0);
  bool same = false;
  EXPECT_EQ(host.IsSameFile(created, Name("NEW").c_str(), same).code, 0);
  EXPECT_TRUE(same);
  EXPECT_EQ(host.CloseFile(created).code, 0);
  EXPECT_EQ(host.CloseFile(model).code, 0);
}

// Another program removed the open file, and may have put another under its name.
TEST_P(HostContract, IsSameFileAnswersNoOnceTheOpenFileIsRemovedAndForAFileInItsPlace) {
  world->AddFile("DATA", RandomBytes(4, 10));
  const HostHandle data = Open("DATA", FileAccess::kRead);
  if (const std::string why_not = world->RemoveElsewhere("DATA"); !why_not.empty()) {
    EXPECT_EQ(host.CloseFile(data).code, 0);
    GTEST_SKIP() << why_not;
  }
  bool same = true;
  EXPECT_EQ(host.IsSameFile(data, Name("DATA").c_str(), same).code, 0);
  EXPECT_FALSE(same);
  world->AddFile("DATA", RandomBytes(4, 10));
  same = true;
  EXPECT_EQ(host.IsSameFile(data, Name("DATA").c_str(), same).code, 0);
  EXPECT_FALSE(same);
  EXPECT_EQ(host.CloseFile(data).code, 0);
}

// The upgrade opens its data file denying all others: refused while another has it open.
TEST_P(HostContract, ADenyAllOpenOfAFileThatAnotherHasOpenAnswers32UntilItIsLetGo) {
  world->AddFile("DATA", RandomBytes(4, 11));
  world->HoldTheFileElsewhere("DATA");
  HostHandle handle = 0;
  EXPECT_EQ(host.OpenFile(Name("DATA").c_str(), FileAccess::kRead, kDosDenyAll, handle).code,
            kDosSharingViolation);
  world->LetGoOfTheFile();
  ASSERT_EQ(host.OpenFile(Name("DATA").c_str(), FileAccess::kRead, kDosDenyAll, handle).code, 0);
  EXPECT_EQ(host.CloseFile(handle).code, 0);
}

// A read stops at the end of the file without a failure, and tells how far it got.
TEST_P(HostContract, AReadPastTheEndMovesWhatIsThereAndThenNothing) {
  world->AddFile("SHORT", RandomBytes(10, 12));
  const HostHandle handle = Open("SHORT", FileAccess::kRead);
  std::uint32_t length = 0;
  EXPECT_EQ(host.FileLength(handle, length).code, 0);
  EXPECT_EQ(length, 10u);
  ASSERT_EQ(host.SeekFile(handle, 4).code, 0);
  std::array<std::byte, 16> buffer{};
  std::size_t transferred = 99;
  EXPECT_EQ(host.ReadFile(handle, buffer, transferred).code, 0);
  ASSERT_EQ(transferred, 6u);
  const std::vector<std::byte> bytes = RandomBytes(10, 12);
  EXPECT_TRUE(std::equal(bytes.begin() + 4, bytes.end(), buffer.begin()));
  transferred = 99;
  EXPECT_EQ(host.ReadFile(handle, buffer, transferred).code, 0);
  EXPECT_EQ(transferred, 0u);
  EXPECT_EQ(host.CloseFile(handle).code, 0);
}

// In one pass, each name's entries in any letter case, spelled as they are, with their kinds;
// an entry whose name only contains or starts with one is none of them.
TEST_P(HostContract, TheSurveyFindsEachNameInAnyLetterCaseWithItsKind) {
  world->AddFile("quorvane.chp", RandomBytes(4, 13));
  world->AddFolder("QUORVANE.OLD");
  for (const char* other : {"QUORVANE.TXT", "XQUORVANE.CHP", "QUORVANE.CHP.BAK"}) {
    world->AddFile(other, {});
  }
  world->EnterTheFolder();
  const std::array<const char*, 2> names = {"QUORVANE.CHP", "QUORVANE.OLD"};
  std::array<Spellings, 2> spellings{};
  ASSERT_EQ(host.SurveyFolder(names, spellings).code, 0);
  struct Expected {
    const char* name;
    EntryKind kind;
  };
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Expected expected = i == 0 ? Expected{"quorvane.chp", EntryKind::kFile}
                                     : Expected{"QUORVANE.OLD", EntryKind::kDirectory};
    ASSERT_EQ(spellings[i].total, 1u) << names[i];
    ASSERT_EQ(spellings[i].held, 1u) << names[i];
    EXPECT_EQ(spellings[i].entries[0].name.View(), expected.name);
    EXPECT_EQ(spellings[i].entries[0].kind, expected.kind) << names[i];
    EXPECT_FALSE(spellings[i].entries[0].link) << names[i];
  }
  const std::array<const char*, 1> missing = {"MISSING.CHP"};
  std::array<Spellings, 1> none{};
  none[0].total = 5;
  ASSERT_EQ(host.SurveyFolder(missing, none).code, 0);
  EXPECT_EQ(none[0].total, 0u);
  EXPECT_EQ(none[0].held, 0u);
}

// Where the folder keeps names apart by letter case, every spelling counts, beyond those kept.
TEST_P(HostContract, TheSurveyCountsEverySpellingAndKeepsTheFirstOnes) {
  const std::string name = "QUORVANE.CHP";
  const std::size_t spelled = Spellings::kCapacity + 1;
  for (std::size_t i = 0; i < spelled; ++i) {
    std::string spelling = name;
    for (std::size_t bit = 0; bit < 4; ++bit) {
      if ((i >> bit & 1) != 0) spelling[bit] = static_cast<char>(spelling[bit] - 'A' + 'a');
    }
    world->AddFile(spelling, {});
  }
  if (world->Entries().size() != spelled) {
    GTEST_SKIP() << "this folder holds one entry for all spellings of a name";
  }
  world->EnterTheFolder();
  const std::array<const char*, 1> names = {name.c_str()};
  std::array<Spellings, 1> spellings{};
  ASSERT_EQ(host.SurveyFolder(names, spellings).code, 0);
  EXPECT_EQ(spellings[0].total, spelled);
  ASSERT_EQ(spellings[0].held, Spellings::kCapacity);
  std::set<std::string> kept;
  for (const Spellings::Entry& entry : spellings[0].entries) {
    kept.emplace(entry.name.View());
    EXPECT_TRUE(world->Entries().contains(std::string(entry.name.View()))) << entry.name.View();
  }
  EXPECT_EQ(kept.size(), Spellings::kCapacity);
}

TEST_P(HostContract, FreeSpaceIsWhatTheFolderHasRoomFor) {
  world->EnterTheFolder();
  SpaceLeft space;
  ASSERT_EQ(host.FreeSpace(space).code, 0);
  EXPECT_GT(space.bytes, 0u);
  // Every file system in use hands out units of 512 bytes or a multiple of them.
  EXPECT_GE(space.allocation_unit, 512u);
  EXPECT_EQ(space.allocation_unit % 512, 0u);

  constexpr std::size_t kRoom = 64 * 1024;
  if (const std::string why_not = world->LimitSpace(kRoom); !why_not.empty()) {
    GTEST_SKIP() << why_not;
  }
  world->EnterTheFolder();
  ASSERT_EQ(host.FreeSpace(space).code, 0);
  const std::uint64_t bytes = space.bytes;
  EXPECT_GT(bytes, 0u);
  EXPECT_LE(bytes, kRoom);
  // No more than that fits.
  HostHandle handle = 0;
  ASSERT_EQ(
      host.CreateFile(Name("BIG").c_str(), CreateMode::kNew, FileAccess::kWrite, nullptr, handle)
          .code,
      0);
  const std::vector<std::byte> more = RandomBytes(static_cast<std::size_t>(bytes) + 4096, 14);
  std::size_t transferred = 0;
  EXPECT_EQ(host.WriteFile(handle, more, transferred).code, 0);
  EXPECT_LE(transferred, bytes);
  host.CloseFile(handle);
}

TEST_P(HostContract, TheFolderIsWritableUnlessItMayNotBeChanged) {
  world->EnterTheFolder();
  EXPECT_EQ(host.CheckFolderWritable().code, 0);
  if (const std::string why_not = world->MakeTheFolderUnchangeable(); !why_not.empty()) {
    GTEST_SKIP() << why_not;
  }
  world->EnterTheFolder();
  EXPECT_EQ(host.CheckFolderWritable().code, kDosAccessDenied);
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
      {"limits", host.CheckUpgradeLimits(closed, LimitsAsked::kEvery, limits)},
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
