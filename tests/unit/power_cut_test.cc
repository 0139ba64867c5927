// What a power cut leaves: the fake host keeps only what the closes of the run committed, and
// the power is cut before each of its calls in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "converted_record.h"
#include "fake_host.h"
#include "run_rig.h"
#include "scratch_folder.h"
#include "transcripts.h"
#include "upgrade/conversion_day.h"

namespace quorvane {
namespace {

using testing::Converted;
using testing::FakeHost;
using testing::HostCall;
using testing::kComplete;
using testing::kUnchanged;
using testing::RandomBytes;
using testing::Rig;
using Folder = std::map<std::string, FakeHost::Entry>;

std::vector<std::byte> Bytes(std::string_view text) {
  std::vector<std::byte> bytes;
  for (const char c : text) bytes.push_back(std::byte(static_cast<unsigned char>(c)));
  return bytes;
}

std::map<std::string, std::vector<std::byte>> Contents(const Folder& folder) {
  std::map<std::string, std::vector<std::byte>> contents;
  for (const auto& [name, entry] : folder) contents[name] = entry.bytes;
  return contents;
}

TEST(FakePowerCut, KeepsTheBytesAndEntriesThatClosesCommittedAndNothingElse) {
  FakeHost host;
  host.entries["OLD"].bytes = Bytes("old");
  host.TrackDurability();
  std::size_t moved = 0;

  HostHandle existing = 0;
  ASSERT_EQ(host.OpenFile("OLD", FileAccess::kWrite, 0, existing).code, 0);
  ASSERT_EQ(host.WriteFile(existing, Bytes("OLD"), moved).code, 0);
  HostHandle created = 0;
  ASSERT_EQ(host.CreateFile("NEW", CreateMode::kNew, FileAccess::kWrite, nullptr, created).code, 0);
  ASSERT_EQ(host.WriteFile(created, Bytes("new"), moved).code, 0);
  using Contents_ = std::map<std::string, std::vector<std::byte>>;
  EXPECT_EQ(Contents(host.AfterPowerCut()), (Contents_{{"OLD", Bytes("old")}}));

  // A rename syncs the folder, a created file not yet closed included, but no file's bytes.
  ASSERT_EQ(host.RenameFile("OLD", "MOVED").code, 0);
  EXPECT_EQ(Contents(host.AfterPowerCut()), (Contents_{{"MOVED", Bytes("old")}, {"NEW", {}}}));

  // A written file's close commits its bytes, under whatever name the folder has for it.
  ASSERT_EQ(host.CloseFile(existing).code, 0);
  EXPECT_EQ(Contents(host.AfterPowerCut()), (Contents_{{"MOVED", Bytes("OLD")}, {"NEW", {}}}));

  ASSERT_EQ(host.CloseFile(created).code, 0);
  EXPECT_EQ(Contents(host.AfterPowerCut()),
            (Contents_{{"MOVED", Bytes("OLD")}, {"NEW", Bytes("new")}}));

  // A close that fails commits nothing; a remove waits for the next sync of the folder, and a
  // created file's close syncs it.
  ASSERT_EQ(host.OpenFile("NEW", FileAccess::kWrite, 0, existing).code, 0);
  ASSERT_EQ(host.WriteFile(existing, Bytes("NEW"), moved).code, 0);
  host.FailCall(HostCall::kCloseFile, 3, {kDosGeneralFailure, 5});
  EXPECT_NE(host.CloseFile(existing).code, 0);
  ASSERT_EQ(host.RemoveFile("MOVED").code, 0);
  EXPECT_EQ(Contents(host.AfterPowerCut()),
            (Contents_{{"MOVED", Bytes("OLD")}, {"NEW", Bytes("new")}}));
  ASSERT_EQ(host.CreateFile("EMPTY", CreateMode::kNew, FileAccess::kWrite, nullptr, created).code,
            0);
  ASSERT_EQ(host.CloseFile(created).code, 0);
  EXPECT_EQ(Contents(host.AfterPowerCut()),
            (Contents_{{"EMPTY", {}}, {"NEW", Bytes("new")}}));
}

// The folders a power cut may leave, in the order a run passes through them; each is one that
// the next run or --check knows for what it is.
enum class Left { kAsItWas, kOnlyTheBackup, kUnfinishedNewFile, kUpgraded, kAnythingElse };
struct Cut {
  Left left;
  FakeHost::PowerCut power_cut;
};

Left WhatIsLeft(const Folder& folder, const std::vector<std::byte>& data,
                const std::vector<std::byte>& converted) {
  const auto holds = [&](const char* name, const std::vector<std::byte>& bytes) {
    return folder.contains(name) && folder.at(name).bytes == bytes;
  };
  if (folder.size() == 1 && holds("QUORVANE.CHP", data)) return Left::kAsItWas;
  if (folder.size() == 1 && holds("QUORVANE.OLD", data)) return Left::kOnlyTheBackup;
  if (folder.size() != 2 || !holds("QUORVANE.OLD", data) || !folder.contains("QUORVANE.CHP")) {
    return Left::kAnythingElse;
  }
  const std::vector<std::byte>& written = folder.at("QUORVANE.CHP").bytes;
  if (written == converted) return Left::kUpgraded;
  if (written.size() < converted.size() &&
      std::equal(written.begin(), written.end(), converted.begin())) {
    return Left::kUnfinishedNewFile;
  }
  return Left::kAnythingElse;
}

// What --check says of the folder a power cut left.
ExitStatus CheckAfterwards(const Folder& folder) {
  Rig rig;
  rig.host.entries = folder;
  rig.host.today = {12, 23, 2026};
  return rig.Run(RunMode::kCheck);
}

class PowerCut : public ::testing::Test {
 protected:
  const std::vector<std::byte> data = RandomBytes(1380, 21);
  const std::vector<std::byte> converted = Converted(data, DayNumber(12, 22, 2026));

  // A run whose power is cut before call `cut`, after `prepare` set up its faults; what it left.
  FakeHost::PowerCut RunCutBefore(int cut, const std::function<void(FakeHost&)>& prepare, int& calls) {
    Rig rig(data);
    rig.host.today = {12, 22, 2026};
    prepare(rig.host);
    rig.host.TrackDurability();
    rig.host.CutPowerBeforeCall(cut);
    rig.Run();
    calls = rig.host.TotalCalls();
    if (rig.host.power_cut) return *rig.host.power_cut;
    return {rig.host.AfterPowerCut(), rig.host.output, "the end of the run"};
  }

  // Cuts the power before every call of a run, and once after its last: at each cut the data
  // stays whole and --check knows the folder left, and nothing has said that the conversion is
  // complete, or that the folder is as it was, before it was durable. Returns each cut, in
  // their order.
  std::vector<Cut> ExpectEveryCutLeavesTheDataWhole(const std::function<void(FakeHost&)>& prepare,
                                                    const std::string& what) {
    int calls = 0;
    RunCutBefore(0, prepare, calls);
    EXPECT_GT(calls, 10) << what;
    std::vector<Cut> cuts;
    for (int cut = 1; cut <= calls + 1; ++cut) {
      int ignored = 0;
      const FakeHost::PowerCut left = RunCutBefore(cut, prepare, ignored);
      const std::string context = what + ", power cut before call " + std::to_string(cut) +
                                  " (" + left.cut_before + ")";
      const Left state = WhatIsLeft(left.folder, data, converted);
      cuts.push_back({state, left});
      EXPECT_NE(state, Left::kAnythingElse) << context;
      if (left.output.find(kComplete) != std::string::npos) {
        EXPECT_EQ(state, Left::kUpgraded) << context;
      }
      if (left.output.find(kUnchanged) != std::string::npos) {
        EXPECT_EQ(state, Left::kAsItWas) << context;
      }
      const ExitStatus check = CheckAfterwards(left.folder);
      EXPECT_EQ(check, state == Left::kAsItWas  ? ExitStatus::kSuccess
                       : state == Left::kUpgraded ? ExitStatus::kAlreadyDone
                                                  : ExitStatus::kFailure)
          << context;
    }
    return cuts;
  }
};

TEST_F(PowerCut, AtAnyCallOfAnUpgradeLeavesTheDataWholeAndSaysCompleteOnlyOnceItIsDurable) {
  const std::vector<Cut> cuts = ExpectEveryCutLeavesTheDataWhole([](FakeHost&) {}, "an upgrade");
  // It never passes back to an earlier folder, and it reaches the last. The rename is durable
  // before the new record is written, and the record before the folder names the new file:
  // no cut finds the new file without all of its record.
  std::vector<Left> states;
  for (const Cut& cut : cuts) states.push_back(cut.left);
  EXPECT_TRUE(std::is_sorted(states.begin(), states.end()));
  EXPECT_EQ(states.front(), Left::kAsItWas);
  EXPECT_EQ(states.back(), Left::kUpgraded);
  EXPECT_EQ(std::count(states.begin(), states.end(), Left::kUnfinishedNewFile), 0);
  const auto write = std::find_if(cuts.begin(), cuts.end(), [](const Cut& cut) {
    return cut.power_cut.cut_before.starts_with("write ");
  });
  ASSERT_NE(write, cuts.end());
  EXPECT_EQ(write->left, Left::kOnlyTheBackup);
  // Once the run has ended, everything it left is durable.
  int calls = 0;
  const FakeHost::PowerCut after_the_run = RunCutBefore(0, [](FakeHost&) {}, calls);
  EXPECT_EQ(Contents(after_the_run.folder),
            (std::map<std::string, std::vector<std::byte>>{{"QUORVANE.CHP", converted},
                                                           {"QUORVANE.OLD", data}}));
  EXPECT_NE(after_the_run.output.find(kComplete), std::string::npos);
}

TEST_F(PowerCut, AtAnyCallOfAnUpgradeThatFailsAndIsUndoneLeavesTheDataWhole) {
  // Which of the run's writes, printing included, writes the record.
  Rig rig(data);
  rig.Run();
  int record_write = 0;
  for (const std::string& line : rig.host.log) {
    if (line.starts_with("print") || line.starts_with("write ")) ++record_write;
    if (line.starts_with("write ")) break;
  }
  struct Case {
    const char* what;
    std::function<void(FakeHost&)> prepare;
  };
  for (const Case& c : {
           Case{"a failed write of the record",
                [&](FakeHost& host) {
                  host.FailCall(HostCall::kWriteFile, record_write, {kDosGeneralFailure, 5});
                }},
           Case{"a full disk", [](FakeHost& host) { host.free_space = 700; }},
           Case{"a failed close of the new file",
                [](FakeHost& host) {
                  host.FailCall(HostCall::kCloseFile, 1, {kDosGeneralFailure, 5});
                }},
           Case{"a backup replaced by another program",
                [](FakeHost& host) { host.replaced_from_identity_check = 1; }},
       }) {
    ExpectEveryCutLeavesTheDataWhole(c.prepare, c.what);
  }
}

}  // namespace
}  // namespace quorvane
