/*
 * Gives the contract cases two worlds to run in, one over a scratch folder on disk and one over an
 * in-memory host, with MakeWorld choosing between them. A case works through Host() with names
 * from NameOf, while the other methods change or read the same folder beside the host, so that
 * List can show what the host's calls left behind. A call that a world cannot carry out returns
 * its reason, and an empty view means that it was done.
 */
#include "contract_world.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "fake_host.h"
#include "folder_changes.h"
#include "folder_holder.h"
#include "host/system_host.h"
#include "scratch_folder.h"

namespace quorvane::testing {
namespace {

using contract::HostName;
using contract::Listing;
using contract::Pattern;

std::vector<std::byte> BytesOf(Pattern pattern) {
  std::vector<std::byte> bytes(pattern.count);
  pattern.FillFirst(bytes);
  return bytes;
}

// A snapshot gives these bytes for a folder in place of contents. The four-iterator form compares
// lengths too, so an empty file or one holding "<dir>x" is not taken for a folder.
bool IsFolderMarker(const std::vector<std::byte>& bytes) {
  const std::string_view marker = "<dir>";
  return std::equal(
      bytes.begin(), bytes.end(), marker.begin(), marker.end(),
      [](std::byte b, char c) { return b == std::byte(static_cast<unsigned char>(c)); });
}

// What both worlds answer alike: names as they are given, kept in any length and letter case.
class WorldOfLongNames : public GoogleTestWorld {
 public:
  HostName Spelling(std::string_view entry) override { return {entry}; }
  bool KeepsLongNames() override { return true; }
  bool ChecksReadTheFile() override { return true; }
  bool KeepsFolderLocks() override { return true; }
  std::span<std::byte> Scratch(std::size_t size) override {
    // Zeros replace whatever an earlier call left here; a larger size may move the buffer, which
    // invalidates the span handed out before.
    scratch_.assign(size, std::byte{0});
    return scratch_;
  }

 protected:
  // Backs the reasons that calls return as views, so it has to outlive them; the next call that
  // writes it changes what an earlier view shows.
  std::string why_not_;

 private:
  std::vector<std::byte> scratch_;
};

// The host of this build in a scratch folder of the real file system.
class SystemWorld final : public WorldOfLongNames {
 public:
  FileSystem& Host() override { return SystemHost(); }
  HostName NameOf(std::string_view entry) override { return {folder_.Path(), "/", entry}; }
  HostName FolderNameOf(std::string_view entry) override { return NameOf(entry); }
  std::string_view DeviceName() override { return testing::DeviceName(); }
  void AddFile(std::string_view entry, Pattern bytes) override {
    folder_.Write(std::string(entry), BytesOf(bytes));
  }
  void AddFolder(std::string_view entry) override {
    std::filesystem::create_directory(folder_.PathOf(std::string(entry)));
  }
  Listing List() override {
    Listing listing;
    for (const auto& [name, bytes] : folder_.Snapshot()) {
      if (IsFolderMarker(bytes)) {
        listing.AddFolder(name);
      } else {
        listing.AddFile(name, static_cast<std::uint32_t>(bytes.size()), contract::Digest(bytes));
      }
    }
    return listing;
  }
  std::string_view LimitSpace(std::size_t bytes) override {
    // Emptied first because a reason is filled in only on failure: one left from an earlier call
    // would make a change that succeeded look refused.
    why_not_.clear();
    space_limit_ = LimitSpaceIn(folder_.Path(), bytes, why_not_);
    return why_not_;
  }
  void EnterTheFolder() override {
    // Only the first call records where the process stood; a second would otherwise record the
    // scratch folder itself, and the destructor would never leave it.
    if (!entered_from_) entered_from_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.Path());
  }
  std::string_view HoldTheFolderElsewhere(int milliseconds) override {
    why_not_.clear();
    // The lock is taken on the process's current folder, so EnterTheFolder has to come first.
    holder_ = HoldCurrentFolder(std::chrono::milliseconds(milliseconds), why_not_);
    return why_not_;
  }
  // Another open of the file in this process: the hosts tell open files apart by handle or
  // descriptor, not by process.
  std::string_view HoldTheFileElsewhere(std::string_view entry) override {
    held_file_.open(folder_.PathOf(std::string(entry)), std::ios::binary);
    return {};
  }
  void LetGoOfTheFile() override { held_file_.close(); }
  std::string_view RemoveElsewhere(std::string_view entry) override {
    std::error_code refused;
    std::filesystem::remove(folder_.PathOf(std::string(entry)), refused);
    if (refused) {
      why_not_ = "here another program may not remove a file held open denying all sharing (" +
                 refused.message() + ")";
      return why_not_;
    }
    // A removal without an error does not settle it: the case can go on only if the name is gone
    // as well.
    if (!folder_.Contains(std::string(entry))) return {};
    return "here a file removed while it is open keeps its name until its last handle is "
           "closed, and the name is still that file's";
  }
  std::string_view MakeTheFolderUnchangeable() override {
    why_not_.clear();
    unchangeable_ = MakeFolderUnchangeable(folder_.Path(), why_not_);
    return why_not_;
  }
  // A folder that is some process's current one cannot be removed on every host.
  ~SystemWorld() override {
    // The lock and the open file are let go before the process steps back out. The members are
    // then destroyed in reverse order, so the folder changes are undone while folder_ still
    // exists.
    holder_.reset();
    held_file_.close();
    if (entered_from_) std::filesystem::current_path(*entered_from_);
  }

 private:
  ScratchFolder folder_;
  std::unique_ptr<FolderChange> space_limit_;  // released before the folder is removed
  std::unique_ptr<FolderChange> unchangeable_;
  std::ifstream held_file_;
  std::optional<std::filesystem::path> entered_from_;
  std::unique_ptr<FolderHolder> holder_;
};

class FakeWorld final : public WorldOfLongNames {
 public:
  FileSystem& Host() override { return host_; }
  HostName NameOf(std::string_view entry) override { return {entry}; }
  HostName FolderNameOf(std::string_view entry) override { return {entry}; }
  std::string_view DeviceName() override { return {}; }
  void AddFile(std::string_view entry, Pattern bytes) override {
    host_.entries[std::string(entry)].bytes = BytesOf(bytes);
  }
  void AddFolder(std::string_view entry) override {
    host_.entries[std::string(entry)].directory = true;
  }
  Listing List() override {
    Listing listing;
    for (const auto& [name, entry] : host_.entries) {
      if (entry.directory) {
        listing.AddFolder(name);
      } else {
        listing.AddFile(name, static_cast<std::uint32_t>(entry.bytes.size()),
                        contract::Digest(entry.bytes));
      }
    }
    return listing;
  }
  std::string_view LimitSpace(std::size_t bytes) override {
    host_.free_space = bytes;
    return {};
  }
  void EnterTheFolder() override {}
  std::string_view HoldTheFolderElsewhere(int) override {
    // No clock runs and the duration is ignored: one flag marks the folder as held, the other has
    // the lock let go during a wait.
    host_.folder_held_elsewhere = true;
    host_.held_lock_let_go_during_wait = true;
    return {};
  }
  std::string_view HoldTheFileElsewhere(std::string_view entry) override {
    held_file_ = entry;
    // at() throws for a missing entry, so the file must have been added first and must still be
    // there when LetGoOfTheFile clears the mark.
    host_.entries.at(held_file_).in_use = true;
    return {};
  }
  void LetGoOfTheFile() override { host_.entries.at(held_file_).in_use = false; }
  std::string_view RemoveElsewhere(std::string_view entry) override {
    host_.entries.erase(std::string(entry));
    return {};
  }
  std::string_view MakeTheFolderUnchangeable() override {
    return "the fake keeps no access to its folder: a test of the layers above sets what "
           "CheckFolderWritable answers";
  }

 private:
  FakeHost host_;
  std::string held_file_;
};

}  // namespace

std::unique_ptr<GoogleTestWorld> MakeWorld(WorldKind kind) {
  if (kind == WorldKind::kFakeHost) return std::make_unique<FakeWorld>();
  return std::make_unique<SystemWorld>();
}

}  // namespace quorvane::testing
