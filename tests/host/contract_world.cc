#include "contract_world.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "fake_host.h"
#include "folder_changes.h"
#include "folder_holder.h"
#include "host/system_host.h"
#include "scratch_folder.h"

namespace quorvane::testing {
namespace {

std::vector<std::byte> FolderMarker() {
  const std::string_view marker = "<dir>";
  std::vector<std::byte> bytes;
  for (const char c : marker) bytes.push_back(std::byte(static_cast<unsigned char>(c)));
  return bytes;
}

// The host of this build in a scratch folder of the real file system.
class SystemWorld final : public ContractWorld {
 public:
  Host& TheHost() override { return SystemHost(); }
  std::string NameOf(const std::string& entry) const override { return folder_.PathOf(entry); }
  void AddFile(const std::string& entry, const std::vector<std::byte>& bytes) override {
    folder_.Write(entry, bytes);
  }
  void AddFolder(const std::string& entry) override {
    std::filesystem::create_directory(folder_.PathOf(entry));
  }
  std::map<std::string, std::vector<std::byte>> Entries() const override {
    return folder_.Snapshot();
  }
  std::string LimitSpace(std::size_t bytes) override {
    std::string why_not;
    space_limit_ = LimitSpaceIn(folder_.Path(), bytes, why_not);
    return why_not;
  }
  void EnterTheFolder() override {
    if (!entered_from_) entered_from_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.Path());
  }
  std::string HoldTheFolderElsewhere(std::chrono::milliseconds hold) override {
    std::string why_not;
    holder_ = HoldCurrentFolder(hold, why_not);
    return why_not;
  }
  // Another open of the file in this process: the hosts tell open files apart by handle or
  // descriptor, not by process.
  void HoldTheFileElsewhere(const std::string& entry) override {
    held_file_.open(folder_.PathOf(entry), std::ios::binary);
  }
  void LetGoOfTheFile() override { held_file_.close(); }
  std::string RemoveElsewhere(const std::string& entry) override {
    std::error_code refused;
    std::filesystem::remove(folder_.PathOf(entry), refused);
    if (refused) {
      return "here another program may not remove a file held open denying all sharing (" +
             refused.message() + ")";
    }
    if (!folder_.Contains(entry)) return {};
    return "here a file removed while it is open keeps its name until its last handle is "
           "closed, and the name is still that file's";
  }
  std::string MakeTheFolderUnchangeable() override {
    std::string why_not;
    unchangeable_ = MakeFolderUnchangeable(folder_.Path(), why_not);
    return why_not;
  }
  // A folder that is some process's current one cannot be removed on every host.
  ~SystemWorld() override {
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

class FakeWorld final : public ContractWorld {
 public:
  Host& TheHost() override { return host_; }
  std::string NameOf(const std::string& entry) const override { return entry; }
  void AddFile(const std::string& entry, const std::vector<std::byte>& bytes) override {
    host_.entries[entry].bytes = bytes;
  }
  void AddFolder(const std::string& entry) override { host_.entries[entry].directory = true; }
  std::map<std::string, std::vector<std::byte>> Entries() const override {
    std::map<std::string, std::vector<std::byte>> entries;
    for (const auto& [name, entry] : host_.entries) {
      entries[name] = entry.directory ? FolderMarker() : entry.bytes;
    }
    return entries;
  }
  std::string LimitSpace(std::size_t bytes) override {
    host_.free_space = bytes;
    return {};
  }
  void EnterTheFolder() override {}
  std::string HoldTheFolderElsewhere(std::chrono::milliseconds) override {
    host_.folder_held_elsewhere = true;
    host_.held_lock_let_go_during_wait = true;
    return {};
  }
  void HoldTheFileElsewhere(const std::string& entry) override {
    held_file_ = entry;
    host_.entries.at(entry).in_use = true;
  }
  void LetGoOfTheFile() override { host_.entries.at(held_file_).in_use = false; }
  std::string RemoveElsewhere(const std::string& entry) override {
    host_.entries.erase(entry);
    return {};
  }
  std::string MakeTheFolderUnchangeable() override {
    return "the fake keeps no access to its folder: a test of the layers above sets what "
           "CheckFolderWritable answers";
  }

 private:
  FakeHost host_;
  std::string held_file_;
};

}  // namespace

std::unique_ptr<ContractWorld> MakeWorld(WorldKind kind) {
  if (kind == WorldKind::kFakeHost) return std::make_unique<FakeWorld>();
  return std::make_unique<SystemWorld>();
}

}  // namespace quorvane::testing
