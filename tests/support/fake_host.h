// An in-memory host for tests: a folder of files, a clock, a screen and standard output, with a
// log of every call that touches a file or the folder, and faults on demand, so that each
// failure branch can be reached.
//
// Names ignore letter case as on the real hosts, and a name's folder must be one of the
// folder's entries; wildcards belong to the real hosts' own tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace quorvane::testing {

enum class HostCall {
  kEnterFolder,
  kLockFolder,
  kSurveyFolder,
  kFindFirstFile,
  kRenameFile,
  kRemoveFile,
  kIsSameFile,
  kOpenFile,
  kCheckAccess,
  kCreateFile,
  kCloseFile,
  kSeekFile,
  kFileLength,
  kReadFile,
  kWriteFile,
  kFreeSpace,
  kCheckFolderWritable,
  kCheckUpgradeLimits,
  kToday,
  kAppendToLog,
};

inline constexpr int kFakeNoSpace = 28;     // the cause a full fake disk reports
inline constexpr int kFakeReaderGone = 32;  // the cause of a write to a pipe nobody reads

class FakeHost final : public Host {
 public:
  struct Entry {
    std::vector<std::byte> bytes;
    bool directory = false;
    bool read_only = false;
    bool in_use = false;  // another process has it open
    // Which file this entry names, as an inode number would: it follows the entry through a
    // rename, and a file put in its place has another. Given by TrackDurability, CreateFile
    // and the first OpenFile.
    std::uint64_t file_id = 0;
  };

  // The folder: name to entry.
  std::map<std::string, Entry> entries;
  // Entries that are symbolic links, and where each points: only the survey tells them apart.
  std::map<std::string, std::string> links;
  CalendarDate today{6, 15, 1993};
  ClockTime time_of_day{9, 5, 7};
  int dos_major_version = 5;
  // Bytes that may still be written to files before the disk is full.
  std::optional<std::size_t> free_space;
  std::uint32_t allocation_unit = 4096;
  // What CheckAccessCanBeKept answers.
  AccessCheck access_check;
  // A create that takes another file's access and cannot give it fails with this error; with
  // `unkept_file_stays`, the new file could not be removed again and stays open (read-only, as
  // the access it half took may make it).
  std::optional<HostError> access_not_kept;
  bool unkept_file_stays = false;
  int lock_count = 0;
  // Another process holds the folder's lock: every probe and try finds it busy, and a wait
  // ends busy too unless the holder lets go during it.
  bool folder_held_elsewhere = false;
  bool held_lock_let_go_during_wait = false;
  // The folder's file system refuses locks with this cause.
  int lock_refusal = 0;
  // How long waits for the folder's lock lasted, in seconds, one entry for each wait.
  std::vector<int> lock_waits;
  // What CheckUpgradeLimits answers.
  UpgradeLimits upgrade_limits;
  // Where set, Today fails with this error and names this zone file.
  std::optional<HostError> zone_failure;
  std::string zone_file;
  // What ends the lines that scripts read on this host.
  std::string interface_line_end = "\n";
  // What writing the output kept while interruptions were held ran into.
  HostError kept_output_failure;
  int window_waits = 0;
  // From this IsSameFile call on (1 is the first), another program's file stands under every
  // name asked about, and the answer is no.
  std::optional<int> replaced_from_identity_check;
  // This RenameFile call (1 is the first) reports success and changes nothing, as DOS does when
  // a critical error in it is answered "Ignore".
  std::optional<int> ignored_rename;
  // IsSameFile says yes to every name, as a host that cannot tell files apart and takes a stale
  // answer for the name it asked about (DOS's search after an ignored critical error).
  bool identity_taken_for_granted = false;
  // The log that OpenLogFile opened, and what AppendToLog added to it.
  std::string log_name;
  std::string log_file;
  // Everything written to standard output, and to standard error.
  std::string output;
  std::string error_output;
  // Every call, one line each ("open QUORVANE.OLD", "write 2 1382", ...).
  std::vector<std::string> log;
  std::vector<std::uint8_t> screen_clears;
  int screen_restores = 0;

  // What a power cut would leave of the folder. From TrackDurability on, the fake keeps apart
  // what is durable: a file's bytes as of the last close of a handle written through (a close
  // commits), and the folder's entries, all of them (creates, renames, removes), as of the
  // last sync of the folder: the close of a file created through its handle syncs it after the
  // file's bytes, and a rename syncs it, as the POSIX host does (at once, its failure left to
  // that close) and as the Windows host's write-through move does. A remove waits for the next
  // sync. A call that fails commits nothing.
  struct PowerCut {
    std::map<std::string, Entry> folder;
    std::string output;      // what had been written to standard output by then
    std::string cut_before;  // the log line of the call that the power did not reach
  };
  // Takes the folder as it stands as durable; call it once the folder is set up.
  void TrackDurability();
  // The folder as a power cut now would leave it: the durable entries with their files'
  // durable bytes (none for a file whose bytes were never committed).
  std::map<std::string, Entry> AfterPowerCut() const;
  // Cuts the power just before the `call_number`-th host call of any kind (1 is the first)
  // takes effect: `power_cut` then holds what the folder and standard output were left as.
  // The run goes on, unseen, after it.
  void CutPowerBeforeCall(int call_number) { cut_before_call_ = call_number; }
  std::optional<PowerCut> power_cut;

  // Makes the `occurrence`-th call (1 is the first) of `call` fail with `error`.
  void FailCall(HostCall call, int occurrence, HostError error);
  // Makes every call of `call` from now on fail with `error`.
  void FailEveryCall(HostCall call, HostError error);
  // Makes the `call_number`-th host call of any kind (1 is the first) and every later one fail.
  void FailFromCall(int call_number) { fail_from_ = call_number; }
  // Makes the `occurrence`-th ReadFile (1 is the first) deliver at most `most` bytes and report
  // no failure, as a file system that ends a read early does.
  void LimitRead(int occurrence, std::size_t most) { read_limits_[occurrence] = most; }
  // Runs `action` just before the `occurrence`-th call of `call` takes effect: what another
  // program does to the folder meanwhile.
  void BeforeCall(HostCall call, int occurrence, std::function<void()> action) {
    actions_[{call, occurrence}] = std::move(action);
  }
  // What another program does to the folder: neither is a call of this process, and neither
  // fails. A file that is open here stays open, its bytes kept, when its name is removed, and
  // keeps its handles through a new name.
  void RemoveAsAnotherProgram(const std::string& name);
  void RenameAsAnotherProgram(const std::string& old_name, const std::string& new_name);
  // How many calls of `call` there have been so far.
  int CallCount(HostCall call) const;
  int TotalCalls() const { return total_calls_; }
  int OpenHandles() const { return static_cast<int>(open_.size()); }
  std::vector<std::byte>& Bytes(const std::string& name) { return entries.at(name).bytes; }

  HostError EnterFolder(const char* folder) override;
  HostError RememberStartFolder() override;
  HostError LeaveFolder() override;
  HostError LockFolder(LockRequest request, LockState& state) override;
  HostError SurveyFolder(std::span<const char* const> names,
                         std::span<Spellings> spellings) override;
  HostError FindFirstFile(const char* pattern, FoundName& found) override;
  HostError FindNextFile(FoundName& found) override;
  HostError RenameFile(const char* old_name, const char* new_name) override;
  HostError RemoveFile(const char* name) override;
  HostError IsSameFile(HostHandle handle, const char* name, bool& same) override;
  HostError OpenFile(const char* name, FileAccess access, std::uint8_t sharing,
                     HostHandle& handle) override;
  HostError CheckAccessCanBeKept(HostHandle model, AccessCheck& check) override;
  HostError CreateFile(const char* name, CreateMode mode, FileAccess access,
                       const HostHandle* access_like, HostHandle& handle) override;
  HostError CloseFile(HostHandle handle) override;
  HostError SeekFile(HostHandle handle, std::uint32_t position) override;
  HostError FileLength(HostHandle handle, std::uint32_t& length) override;
  HostError ReadFile(HostHandle handle, std::span<std::byte> buffer,
                     std::size_t& transferred) override;
  HostError WriteFile(HostHandle handle, std::span<const std::byte> bytes,
                      std::size_t& transferred) override;
  HostHandle StandardHandle(StandardStream stream) override;
  bool IsReaderGone(int cause) override { return cause == kFakeReaderGone; }
  std::string_view InterfaceLineEnd() override { return interface_line_end; }
  int DosMajorVersion() override { return dos_major_version; }
  const char* DescribeError(int cause) override;
  HostError FreeSpace(SpaceLeft& space) override;
  HostError CheckFolderWritable() override;
  HostError CheckUpgradeLimits(HostHandle data_file, LimitsAsked asked,
                               UpgradeLimits& limits) override;
  HostError Today(CalendarDate& date, FoundName& zone) override;
  HostError LocalTime(CalendarDate& date, ClockTime& time) override;
  HostError OpenLogFile(const char* name, HostHandle& handle) override;
  HostError LockLog(HostHandle handle) override;
  HostError AppendToLog(HostHandle handle, std::span<const std::byte> bytes) override;
  void UnlockLog(HostHandle handle) override;
  void ClearScreen(std::uint8_t text_attribute) override {
    screen_clears.push_back(text_attribute);
  }
  void HoldInterruptions() override { log.push_back("hold"); }
  HostError ReleaseInterruptions() override {
    log.push_back("release");
    return kept_output_failure;
  }
  void RestoreScreen() override { ++screen_restores; }
  void WaitBeforeOwnWindowCloses() override { ++window_waits; }

  static constexpr HostHandle kStandardOutput = 1;
  static constexpr HostHandle kStandardError = 2;
  static constexpr HostHandle kLogHandle = 3;

 private:
  struct OpenedFile {
    std::string name;
    FileAccess access;
    std::size_t position = 0;
    std::uint64_t file_id = 0;
    bool written = false;
    bool created = false;
  };
  struct DurableEntry {
    std::uint64_t file_id = 0;
    bool directory = false;
  };

  std::optional<HostError> Fault(HostCall call);
  void SyncFolder();
  OpenedFile* Find(HostHandle handle);
  // The file open as `file`: the entry of its name, or its bytes kept after the name was removed.
  Entry& FileOf(const OpenedFile& file);
  // Keeps the bytes of an entry that is about to go while this process has it open.
  void KeepIfOpen(const Entry& entry);
  HostError NextSearchResult(FoundName& found);
  // The entry spelled `name`, else one that differs only in letter case.
  std::map<std::string, Entry>::iterator Lookup(std::string_view name);
  bool IsFolder(std::string_view name);
  bool FolderOfNameExists(std::string_view name);

  std::map<HostCall, int> counts_;
  int total_calls_ = 0;
  std::optional<int> fail_from_;
  std::map<std::pair<HostCall, int>, HostError> faults_;
  std::map<HostCall, HostError> persistent_faults_;
  std::map<int, std::size_t> read_limits_;
  std::map<std::pair<HostCall, int>, std::function<void()>> actions_;
  std::map<std::uint64_t, Entry> removed_while_open_;
  std::map<HostHandle, OpenedFile> open_;
  HostHandle next_handle_ = 5;
  std::vector<std::string> search_results_;
  std::size_t search_position_ = 0;
  std::string description_;
  std::optional<int> cut_before_call_;
  std::uint64_t next_file_id_ = 1;
  std::map<std::string, DurableEntry> durable_entries_;
  std::map<std::uint64_t, std::vector<std::byte>> durable_bytes_;
};

}  // namespace quorvane::testing
