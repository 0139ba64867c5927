/*
 * Plays a host for tests on a map of folder entries held in memory. A file operation adds a line
 * to the log, asks Fault whether the test wants it to fail, and only then touches the entries. An
 * open handle remembers both a name and a file_id, so its file can still be found after another
 * file has taken the name. A second pair of maps holds what has been made durable; closes and
 * renames bring it up to date, and AfterPowerCut builds a folder from it alone.
 */
#include "fake_host.h"

#include <algorithm>

#include "host/letter_case.h"

namespace quorvane::testing {

// Occurrences are counted from the construction of the fake, not from this call: after two opens,
// the next one to fail is occurrence 3.
void FakeHost::FailCall(HostCall call, int occurrence, HostError error) {
  faults_[{call, occurrence}] = error;
}

// Fault looks here before it looks at single faults, so this error hides one set with FailCall for
// the same kind of call.
void FakeHost::FailEveryCall(HostCall call, HostError error) { persistent_faults_[call] = error; }

// Failed calls count too, because Fault raises the counter before it decides.
int FakeHost::CallCount(HostCall call) const {
  const auto found = counts_.find(call);
  return found == counts_.end() ? 0 : found->second;
}

void FakeHost::TrackDurability() {
  durable_entries_.clear();
  durable_bytes_.clear();
  for (auto& [name, entry] : entries) {
    // Durable bytes are keyed by file_id, so entries still at 0 would all share one slot.
    if (entry.file_id == 0) entry.file_id = next_file_id_++;
    durable_entries_[name] = {entry.file_id, entry.directory};
    durable_bytes_[entry.file_id] = entry.bytes;
  }
}

// Names come from the durable entries and bytes are joined to them by file_id, so a renamed file
// keeps its committed bytes under the new name. The read_only and in_use marks are not carried
// over.
std::map<std::string, FakeHost::Entry> FakeHost::AfterPowerCut() const {
  std::map<std::string, Entry> folder;
  for (const auto& [name, durable] : durable_entries_) {
    Entry& entry = folder[name];
    entry.directory = durable.directory;
    entry.file_id = durable.file_id;
    if (const auto bytes = durable_bytes_.find(durable.file_id); bytes != durable_bytes_.end()) {
      entry.bytes = bytes->second;
    }
  }
  return folder;
}

// The whole list of names is replaced, so earlier removes become durable together with whatever
// caused the sync. File bytes are not committed here.
void FakeHost::SyncFolder() {
  durable_entries_.clear();
  for (const auto& [name, entry] : entries) {
    durable_entries_[name] = {entry.file_id, entry.directory};
  }
}

// Every call that can be made to fail passes through here once, after it has logged its line and
// before it changes an entry. The order is fixed: power cut, counting, the other program's action,
// then the faults, of which FailFromCall wins over FailEveryCall, and that over FailCall.
std::optional<HostError> FakeHost::Fault(HostCall call) {
  // The call is not counted yet, so its number is total_calls_ + 1: a cut before call 3 is taken
  // while total_calls_ is 2. The last log line is already this call's own, which is why callers
  // must log first.
  if (cut_before_call_ && total_calls_ + 1 == *cut_before_call_) {
    power_cut = PowerCut{AfterPowerCut(), output, log.empty() ? std::string() : log.back()};
  }
  const int occurrence = ++counts_[call];
  ++total_calls_;
  // The action runs even if the call is then made to fail, and after the snapshot above, so a
  // power cut at the same call does not show its effect.
  if (const auto action = actions_.find({call, occurrence}); action != actions_.end()) {
    action->second();
  }
  if (fail_from_ && total_calls_ >= *fail_from_) return HostError{kDosGeneralFailure, 5};
  if (const auto persistent = persistent_faults_.find(call);
      persistent != persistent_faults_.end()) {
    return persistent->second;
  }
  const auto found = faults_.find({call, occurrence});
  if (found == faults_.end()) return std::nullopt;
  return found->second;
}

FakeHost::OpenedFile* FakeHost::Find(HostHandle handle) {
  const auto found = open_.find(handle);
  return found == open_.end() ? nullptr : &found->second;
}

// The name alone is not enough: if A was removed and a new A created, the old handle must still
// reach the old bytes, and only the file_id tells the two apart.
FakeHost::Entry& FakeHost::FileOf(const OpenedFile& file) {
  const auto entry = entries.find(file.name);
  if (entry != entries.end() && entry->second.file_id == file.file_id) return entry->second;
  return removed_while_open_[file.file_id];
}

// Must run before the entry is erased, since it copies the entry. The copy is kept by file_id, so
// several handles on one file go on sharing the same bytes.
void FakeHost::KeepIfOpen(const Entry& entry) {
  for (const auto& [handle, file] : open_) {
    if (file.file_id == entry.file_id) removed_while_open_[file.file_id] = entry;
  }
}

// Does not pass through Fault, so call numbers do not shift. The folder is not synced, so a power
// cut can still bring the name back.
void FakeHost::RemoveAsAnotherProgram(const std::string& name) {
  const auto entry = Lookup(name);
  if (entry == entries.end()) return;
  KeepIfOpen(entry->second);
  entries.erase(entry);
}

// Does nothing if the old name is missing or the new one is taken. Lookup ignores case, so a
// rename that changes only letter case counts as taken.
void FakeHost::RenameAsAnotherProgram(const std::string& old_name, const std::string& new_name) {
  const auto source = Lookup(old_name);
  if (source == entries.end() || Lookup(new_name) != entries.end()) return;
  // The key is destroyed by the erase below, and the loop over the handles still needs it.
  const std::string source_name = source->first;
  Entry moved = std::move(source->second);
  entries.erase(source);
  for (auto& [handle, file] : open_) {
    // The file_id keeps a handle on an earlier, removed file of the same name from following this
    // rename.
    if (file.name == source_name && file.file_id == moved.file_id) file.name = new_name;
  }
  entries[new_name] = std::move(moved);
}

// The exact spelling goes first because the map can hold names that differ only in case. With
// "Data" and "data" present, "data" finds itself, while "DATA" finds "Data", the first in map
// order.
std::map<std::string, FakeHost::Entry>::iterator FakeHost::Lookup(std::string_view name) {
  if (const auto exact = entries.find(std::string(name)); exact != entries.end()) return exact;
  return std::find_if(entries.begin(), entries.end(),
                      [name](const auto& entry) { return EqualIgnoringCase(entry.first, name); });
}

bool FakeHost::IsFolder(std::string_view name) {
  if (name == ".") return true;
  const auto entry = Lookup(name);
  return entry != entries.end() && entry->second.directory;
}

// For "A/B/C" the entry "A/B" must be a folder; a name without a slash lies in the current folder
// and passes.
bool FakeHost::FolderOfNameExists(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos || IsFolder(name.substr(0, slash));
}

// Only checks that the folder is there: later names are looked up in the same entries whichever
// folder was entered.
HostError FakeHost::EnterFolder(const char* folder) {
  log.push_back(std::string("enter ") + folder);
  if (const auto fault = Fault(HostCall::kEnterFolder)) return *fault;
  if (!IsFolder(folder)) return {kDosPathNotFound, 2};
  return {};
}

HostError FakeHost::RememberStartFolder() {
  log.push_back("remember start");
  return {};
}

HostError FakeHost::LeaveFolder() {
  log.push_back("leave");
  return {};
}

// A busy folder is not an error: the result is empty and the state says kBusy. The state is set to
// that before Fault, so a call made to fail leaves it busy too.
HostError FakeHost::LockFolder(LockRequest request, LockState& state) {
  // The request's value is the index, so the words must stand in the order of LockRequest.
  constexpr const char* kRequestWords[] = {"probe", "take", "wait"};
  log.push_back(std::string("lock ") + kRequestWords[static_cast<int>(request)]);
  state = LockState::kBusy;
  if (const auto fault = Fault(HostCall::kLockFolder)) return *fault;
  if (lock_refusal != 0) {
    state = LockState::kNotKept;
    return {0, lock_refusal};
  }
  // A lock this process already holds answers at once, even to a probe, and is not counted a
  // second time.
  if (lock_count > 0) {
    state = LockState::kHeld;
    return {};
  }
  if (request == LockRequest::kWait) {
    lock_waits.push_back(held_lock_let_go_during_wait ? 1 : kFolderLockWaitSeconds);
    // Clearing the flag lets this same call pass the check below and take the lock.
    if (held_lock_let_go_during_wait) folder_held_elsewhere = false;
  }
  if (folder_held_elsewhere) return {};
  if (request == LockRequest::kProbe) {
    state = LockState::kFree;
    return {};
  }
  ++lock_count;
  state = LockState::kHeld;
  return {};
}

// Fills one Spellings for each name, at the same index, with the entries that match it in any
// letter case. The caller's two spans must therefore be of the same length.
HostError FakeHost::SurveyFolder(std::span<const char* const> names,
                                 std::span<Spellings> spellings) {
  std::string line = "survey";
  for (const char* name : names) line += std::string(" ") + name;
  log.push_back(line);
  if (const auto fault = Fault(HostCall::kSurveyFolder)) return *fault;
  for (std::size_t i = 0; i < names.size(); ++i) {
    spellings[i] = {};
    for (const auto& [name, entry] : entries) {
      if (EqualIgnoringCase(name, names[i])) {
        Spellings::Entry* added =
            spellings[i].Add(name, entry.directory ? EntryKind::kDirectory : EntryKind::kFile);
        // Add can give null, and then there is no entry to mark as a link. Links are looked up by
        // the entry's exact spelling, not by the name asked for.
        if (added != nullptr && links.contains(name)) {
          added->link = true;
          added->target.Assign(links.at(name));
        }
      }
    }
  }
  return {};
}

// The pattern is looked up as a plain name, so a search holds one result at most, and folders are
// never found. No match ends in kDosNoMoreFiles, not in kDosFileNotFound. There is one search at a
// time: a new one discards the old.
HostError FakeHost::FindFirstFile(const char* pattern, FoundName& found) {
  log.push_back(std::string("find ") + pattern);
  if (const auto fault = Fault(HostCall::kFindFirstFile)) return *fault;
  search_results_.clear();
  search_position_ = 0;
  if (!FolderOfNameExists(pattern)) return {kDosPathNotFound, 2};
  const auto entry = Lookup(pattern);
  if (entry != entries.end() && !entry->second.directory) search_results_.push_back(entry->first);
  return NextSearchResult(found);
}

// Does not ask Fault, so it cannot be made to fail and has no place in the call numbers.
HostError FakeHost::FindNextFile(FoundName& found) {
  log.push_back("find next");
  return NextSearchResult(found);
}

HostError FakeHost::NextSearchResult(FoundName& found) {
  if (search_position_ >= search_results_.size()) return {kDosNoMoreFiles, 0};
  const std::string& name = search_results_[search_position_++];
  found.Assign(name);
  return {};
}

HostError FakeHost::RenameFile(const char* old_name, const char* new_name) {
  log.push_back(std::string("rename ") + old_name + " " + new_name);
  if (const auto fault = Fault(HostCall::kRenameFile)) return *fault;
  // Fault has just counted this call, so CallCount gives its own number. An unset ignored_rename
  // equals no number.
  if (ignored_rename == CallCount(HostCall::kRenameFile)) return {};
  const auto source = Lookup(old_name);
  if (source == entries.end()) return {kDosFileNotFound, 2};
  // An existing file is never replaced: the caller must remove it first.
  if (Lookup(new_name) != entries.end()) return {kDosAccessDenied, 17};
  const std::string source_name = source->first;
  Entry moved = std::move(source->second);
  entries.erase(source);
  entries[new_name] = std::move(moved);
  for (auto& [handle, file] : open_) {
    if (file.name == source_name) file.name = new_name;
  }
  // Makes the new name durable at once, along with any removes still waiting. The bytes stay as
  // last committed.
  SyncFolder();
  return {};
}

HostError FakeHost::RemoveFile(const char* name) {
  log.push_back(std::string("remove ") + name);
  if (const auto fault = Fault(HostCall::kRemoveFile)) return *fault;
  const auto entry = Lookup(name);
  if (entry == entries.end()) return {kDosFileNotFound, 2};
  // Handles still open on the file read and write this copy from now on.
  KeepIfOpen(entry->second);
  entries.erase(entry);
  return {};
}

HostError FakeHost::IsSameFile(HostHandle handle, const char* name, bool& same) {
  log.push_back("same " + std::to_string(handle) + " " + name);
  if (const auto fault = Fault(HostCall::kIsSameFile)) return *fault;
  const OpenedFile* file = Find(handle);
  if (file == nullptr) return {kDosGeneralFailure, 9};
  const auto entry = Lookup(name);
  // With replaced_from_identity_check at 2, the first call compares file_ids and every later one
  // says no, unless identity_taken_for_granted overrides both. A missing name is a plain no, not
  // an error.
  same = identity_taken_for_granted ||
         (entry != entries.end() && entry->second.file_id == file->file_id &&
          !(replaced_from_identity_check &&
            counts_[HostCall::kIsSameFile] >= *replaced_from_identity_check));
  return {};
}

HostError FakeHost::CheckAccessCanBeKept(HostHandle model, AccessCheck& check) {
  log.push_back("access " + std::to_string(model));
  if (const auto fault = Fault(HostCall::kCheckAccess)) return *fault;
  if (Find(model) == nullptr) return {kDosGeneralFailure, 9};
  check = access_check;
  return {};
}

HostError FakeHost::OpenFile(const char* name, FileAccess access, std::uint8_t sharing,
                             HostHandle& handle) {
  log.push_back(std::string("open ") + name + " access " +
                std::to_string(static_cast<int>(access)) + " sharing " + std::to_string(sharing));
  if (const auto fault = Fault(HostCall::kOpenFile)) return *fault;
  const auto entry = Lookup(name);
  if (entry == entries.end()) return {kDosFileNotFound, 2};
  if (entry->second.directory) return {kDosAccessDenied, 21};
  if (entry->second.read_only && access != FileAccess::kRead) return {kDosAccessDenied, 13};
  // The mask keeps only bits 4 to 6, so access bits in the low part do not matter: 0x12 is
  // compared as 0x10. Opens that ask for any other sharing get through.
  if (entry->second.in_use && (sharing & 0x70) == kDosDenyAll) return {kDosSharingViolation, 32};
  // An entry that a test put in the folder is given its identity at its first open.
  if (entry->second.file_id == 0) entry->second.file_id = next_file_id_++;
  // Numbers only go up and are never reused, so a closed handle cannot come to mean a newer file.
  handle = next_handle_++;
  open_[handle] = {entry->first, access, 0, entry->second.file_id};
  return {};
}

// Truncating keeps the entry's spelling and file_id, so it is still the same file to handles
// already open on it. The created mark is set in both modes, and makes CloseFile sync the folder.
HostError FakeHost::CreateFile(const char* name, CreateMode mode, FileAccess access,
                               const HostHandle* access_like, HostHandle& handle) {
  log.push_back(std::string("create ") + name + (mode == CreateMode::kNew ? " new" : " truncate") +
                (access_like != nullptr ? " like " + std::to_string(*access_like) : std::string()));
  if (const auto fault = Fault(HostCall::kCreateFile)) return *fault;
  const auto existing = Lookup(name);
  if (existing != entries.end()) {
    if (mode == CreateMode::kNew || existing->second.directory || existing->second.read_only) {
      return {kDosAccessDenied, 17};
    }
  }
  if (access_like != nullptr && Find(*access_like) == nullptr) return {kDosGeneralFailure, 9};
  const std::string created = existing != entries.end() ? existing->first : std::string(name);
  // Fails before anything is touched, so no file appears and an existing one keeps its bytes.
  if (access_like != nullptr && access_not_kept && !unkept_file_stays) return *access_not_kept;
  const std::uint64_t file_id = existing != entries.end() ? existing->second.file_id
                                                          : next_file_id_++;
  entries[created] = Entry{};
  entries[created].file_id = file_id;
  handle = next_handle_++;
  open_[handle] = {created, access, 0, file_id, false, true};
  // Here the error comes with a file in the folder and a valid handle, which the caller still has
  // to close.
  if (access_like != nullptr && access_not_kept) {
    entries[created].read_only = true;
    return *access_not_kept;
  }
  return {};
}

HostError FakeHost::CloseFile(HostHandle handle) {
  log.push_back("close " + std::to_string(handle));
  const auto fault = Fault(HostCall::kCloseFile);
  // A close releases the handle even when it fails.
  const auto closed = open_.find(handle);
  if (closed == open_.end()) return {kDosGeneralFailure, 9};
  const OpenedFile file = closed->second;
  open_.erase(closed);
  // A failed close must commit nothing, so this comes after the handle is released but before the
  // durable maps change.
  if (fault) return *fault;
  // The file's bytes are committed first, then the folder's entries.
  const auto entry = entries.find(file.name);
  // Bytes are committed only if this handle wrote them and its name still leads to the same file.
  if (file.written && entry != entries.end() && entry->second.file_id == file.file_id) {
    durable_bytes_[file.file_id] = entry->second.bytes;
  }
  if (file.created) SyncFolder();
  return {};
}

// The position may lie beyond the end; the file does not grow until something is written there.
HostError FakeHost::SeekFile(HostHandle handle, std::uint32_t position) {
  log.push_back("seek " + std::to_string(handle) + " " + std::to_string(position));
  if (const auto fault = Fault(HostCall::kSeekFile)) return *fault;
  OpenedFile* file = Find(handle);
  if (file == nullptr) return {kDosGeneralFailure, 9};
  file->position = position;
  return {};
}

HostError FakeHost::FileLength(HostHandle handle, std::uint32_t& length) {
  log.push_back("length " + std::to_string(handle));
  if (const auto fault = Fault(HostCall::kFileLength)) return *fault;
  OpenedFile* file = Find(handle);
  if (file == nullptr) return {kDosGeneralFailure, 9};
  length = static_cast<std::uint32_t>(FileOf(*file).bytes.size());
  return {};
}

HostError FakeHost::ReadFile(HostHandle handle, std::span<std::byte> buffer,
                             std::size_t& transferred) {
  log.push_back("read " + std::to_string(handle) + " " + std::to_string(buffer.size()));
  transferred = 0;
  if (const auto fault = Fault(HostCall::kReadFile)) return *fault;
  OpenedFile* file = Find(handle);
  if (file == nullptr || file->access == FileAccess::kWrite) return {kDosAccessDenied, 9};
  const std::vector<std::byte>& bytes = FileOf(*file).bytes;
  // At or past the end nothing is available, and the read succeeds with 0 bytes. With 10 bytes,
  // position 8 and a buffer of 4, 2 bytes are delivered.
  const std::size_t available = file->position < bytes.size() ? bytes.size() - file->position : 0;
  transferred = std::min(available, buffer.size());
  if (const auto limit = read_limits_.find(CallCount(HostCall::kReadFile));
      limit != read_limits_.end()) {
    transferred = std::min(transferred, limit->second);
  }
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(file->position), transferred,
              buffer.begin());
  file->position += transferred;
  return {};
}

// Text for the screen streams also counts as kWriteFile, so prints shift the occurrence number of
// later file writes. It uses up no free space.
HostError FakeHost::WriteFile(HostHandle handle, std::span<const std::byte> bytes,
                              std::size_t& transferred) {
  transferred = 0;
  if (handle == kStandardOutput || handle == kStandardError) {
    log.push_back("print");
    if (const auto fault = Fault(HostCall::kWriteFile)) return *fault;
    (handle == kStandardOutput ? output : error_output)
        .append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    transferred = bytes.size();
    return {};
  }
  log.push_back("write " + std::to_string(handle) + " " + std::to_string(bytes.size()));
  if (const auto fault = Fault(HostCall::kWriteFile)) return *fault;
  OpenedFile* file = Find(handle);
  if (file == nullptr || file->access == FileAccess::kRead) return {kDosAccessDenied, 9};
  std::size_t count = bytes.size();
  // A full disk gives a short write: with 3 bytes free and 5 to write, 3 are stored, transferred
  // is 3 and the cause is kFakeNoSpace, with code 0. Callers must look at the cause or the count,
  // not at the code alone.
  if (free_space) count = std::min(count, *free_space);
  std::vector<std::byte>& contents = FileOf(*file).bytes;
  // A gap left by a seek past the end is filled with zeros: position 10 in a file of 4 bytes, then
  // 3 written, makes 13 bytes with 4 to 9 zero.
  if (contents.size() < file->position + count) contents.resize(file->position + count);
  std::copy_n(bytes.begin(), count, contents.begin() + static_cast<std::ptrdiff_t>(file->position));
  file->position += count;
  file->written = true;
  transferred = count;
  if (free_space) *free_space -= count;
  return {0, count < bytes.size() ? kFakeNoSpace : 0};
}

HostHandle FakeHost::StandardHandle(StandardStream stream) {
  return stream == StandardStream::kOutput ? kStandardOutput : kStandardError;
}

HostError FakeHost::FreeSpace(SpaceLeft& space) {
  log.push_back("free space");
  if (const auto fault = Fault(HostCall::kFreeSpace)) return *fault;
  // Without a limit set, 1 GiB is reported.
  space.bytes = free_space.value_or(1u << 30);
  space.allocation_unit = allocation_unit;
  return {};
}

HostError FakeHost::CheckFolderWritable() {
  log.push_back("writable");
  if (const auto fault = Fault(HostCall::kCheckFolderWritable)) return *fault;
  return {};
}

HostError FakeHost::CheckUpgradeLimits(HostHandle data_file, LimitsAsked asked,
                                       UpgradeLimits& limits) {
  log.push_back("limits " + std::to_string(data_file));
  if (const auto fault = Fault(HostCall::kCheckUpgradeLimits)) return *fault;
  if (Find(data_file) == nullptr) return {kDosGeneralFailure, 9};
  limits = {};
  // When not every limit is asked for, only the descriptor answer is passed on and the rest keep
  // their defaults.
  limits.too_few_descriptors = upgrade_limits.too_few_descriptors;
  if (asked == LimitsAsked::kEvery) limits = upgrade_limits;
  return {};
}

// Neither logged nor counted, so reading the clock shifts no call number.
HostError FakeHost::LocalTime(CalendarDate& date, ClockTime& time) {
  date = today;
  time = time_of_day;
  return {};
}

// The log has one fixed handle outside open_, so OpenHandles does not count it. Opening it again
// keeps what log_file already holds.
HostError FakeHost::OpenLogFile(const char* name, HostHandle& handle) {
  log.push_back(std::string("open log ") + name);
  log_name = name;
  handle = kLogHandle;
  return {};
}

HostError FakeHost::LockLog(HostHandle handle) {
  log.push_back("lock log");
  if (handle != kLogHandle) return {kDosGeneralFailure, 9};
  return {};
}

void FakeHost::UnlockLog(HostHandle /*handle*/) { log.push_back("unlock log"); }

// Appending takes nothing from free_space, so a full disk has to be played with a fault.
HostError FakeHost::AppendToLog(HostHandle handle, std::span<const std::byte> bytes) {
  log.push_back("append to log " + std::to_string(bytes.size()));
  if (const auto fault = Fault(HostCall::kAppendToLog)) return *fault;
  if (handle != kLogHandle) return {kDosGeneralFailure, 9};
  log_file.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return {};
}

HostError FakeHost::Today(CalendarDate& date, FoundName& zone) {
  log.push_back("today");
  if (const auto fault = Fault(HostCall::kToday)) return *fault;
  // The zone file is named only for this failure; one injected through Fault leaves zone as the
  // caller passed it.
  if (zone_failure) {
    zone.Assign(zone_file);
    return *zone_failure;
  }
  date = today;
  return {};
}

// The text lives in a member that the next call overwrites, so the pointer is good only until
// then.
const char* FakeHost::DescribeError(int cause) {
  description_ = "fake cause " + std::to_string(cause);
  return description_.c_str();
}

}  // namespace quorvane::testing
