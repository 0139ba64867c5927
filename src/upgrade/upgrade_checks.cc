#include "upgrade/upgrade_checks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "upgrade/chp_record.h"
#include "upgrade/finished_upgrade.h"
#include "upgrade/upgrade_files.h"

namespace quorvane {
namespace {

Text TextOf(const FoundName& name) { return {name.bytes.data(), name.length}; }

const Spellings::Entry* FirstLink(const Spellings& spellings) {
  for (std::size_t i = 0; i < spellings.held; ++i) {
    if (spellings.entries[i].link) return &spellings.entries[i];
  }
  return nullptr;
}

const Spellings::Entry* EntryOfKind(const Spellings& spellings, EntryKind kind) {
  for (std::size_t i = 0; i < spellings.held; ++i) {
    if (spellings.entries[i].kind == kind) return &spellings.entries[i];
  }
  return nullptr;
}

// A file takes whole allocation units, and the log that a script writes beside the upgrade
// (quorvane-upgrade > upgrade.log) takes one more: a folder with room for the new file alone
// would be upgraded, and the log that says so lost.
std::uint64_t RoomForNewFileAndLog(std::uint32_t allocation_unit) {
  constexpr auto kNewFileSize = static_cast<std::uint32_t>(kChpRecordV14Size);
  const std::uint32_t unit = std::max<std::uint32_t>(allocation_unit, 1);
  const std::uint32_t units_of_new_file = kNewFileSize / unit + (kNewFileSize % unit != 0 ? 1 : 0);
  return std::uint64_t{units_of_new_file + 1} * unit;
}

// Numbers that a message shows of the room on a disk; none that matters comes near the limit.
unsigned Shown(std::uint64_t bytes) {
  return static_cast<unsigned>(std::min<std::uint64_t>(bytes, ~0u));
}

Obstacle ObstacleOf(AccessObstacle access) {
  switch (access) {
    case AccessObstacle::kGroup:
      return Obstacle::kGroupNotKept;
    case AccessObstacle::kUnmappedOwner:
      return Obstacle::kOwnerUnmapped;
    case AccessObstacle::kUnmappedGroup:
      return Obstacle::kGroupUnmapped;
    case AccessObstacle::kStickyFolder:
      return Obstacle::kStickyFolder;
    case AccessObstacle::kOwner:
    case AccessObstacle::kNone:
      break;
  }
  return Obstacle::kOwnerNotKept;
}

constexpr Text kThisFolder = "this folder";

}  // namespace

bool UpgradeChecks::Refuse(Obstacle obstacle) {
  const ExitStatus status = words_.Refuse(obstacle, facts_);
  if (!refused_) refusal_ = status;
  refused_ = true;
  return false;
}

bool UpgradeChecks::Refuse(Obstacle obstacle, unsigned number) {
  facts_.number = number;
  return Refuse(obstacle);
}

bool UpgradeChecks::RefuseFailure(Obstacle obstacle, Text name, HostError error) {
  facts_.shortened = name;
  facts_.error = error;
  return Refuse(obstacle);
}

// `link` is a spelling of the data file's name or of the backup's, as the obstacle names it.
bool UpgradeChecks::RefuseLink(const Spellings::Entry& link, Obstacle to, Obstacle without_target) {
  // Where the link leads may not be readable.
  if (link.target.length == 0) return Refuse(without_target);
  facts_.shortened = TextOf(link.target);
  return Refuse(to);
}

bool UpgradeChecks::Permit() { return KnowsToday() && HoldsFolder() && MeetsPreconditions(); }

// Scripts read the answer by its status and the start of each line: exactly one "ready: " or
// "done: " line, or one "not ready: " line for each obstacle.
ExitStatus UpgradeChecks::Check() {
  // While another program holds the folder, an upgrade of it may be under way, and its files
  // show only a moment of it: none of them is judged, and nothing is advised.
  if (HoldsFolder() && MeetsPreconditions()) CheckFolder();
  files_.CloseFiles({});
  if (done_) return ExitStatus::kAlreadyDone;
  if (refused_) return ExitStatus::kFailure;
  words_.Ready(facts_);
  return ExitStatus::kSuccess;
}

// Each test that fails says why. An upgrade stops at the first; a check goes on wherever the
// later tests still mean something.
bool UpgradeChecks::MeetsPreconditions() {
  const std::array<Text, 2> names = {kDataFile, kBackup};
  if (const HostError error = files_.SurveyFolder(names, spellings_)) {
    return RefuseFailure(Obstacle::kSurveyFailed, kThisFolder, error);
  }
  const Spellings& data_spellings = spellings_[0];
  facts_.spellings = &data_spellings;
  facts_.name = TextOf(data_spellings.entries[0].name);
  // Whichever one the run took, the others would stand in the way of the new file.
  if (data_spellings.total > 1) return Refuse(Obstacle::kSpellings);
  if (const Spellings::Entry* link = FirstLink(data_spellings)) {
    return RefuseLink(*link, Obstacle::kDataFileLinkTo, Obstacle::kDataFileLink);
  }
  const Spellings::Entry* const backup_file = EntryOfKind(spellings_[1], EntryKind::kFile);
  const Spellings::Entry* const backup_link = FirstLink(spellings_[1]);
  if (backup_link != nullptr) {
    facts_.other = TextOf(backup_link->name);
  } else if (backup_file != nullptr) {
    facts_.other = TextOf(backup_file->name);
  }
  if (data_spellings.total == 0 && backup_file != nullptr && backup_link == nullptr && Checking()) {
    return Refuse(Obstacle::kBackupWithoutDataFile);
  }
  if (data_spellings.total == 0 || data_spellings.entries[0].kind != EntryKind::kFile) {
    Refuse(Obstacle::kNoDataFile);
    // Renamed to the data file's name, as the backup of an interrupted upgrade is, a link would
    // make the data file a link.
    if (Checking() && backup_link != nullptr) {
      RefuseLink(*backup_link, Obstacle::kBackupLinkTo, Obstacle::kBackupLink);
    }
    return false;
  }
  data_file_name_ = facts_.name;

  if (backup_link != nullptr) {
    RefuseLink(*backup_link, Obstacle::kBackupLinkTo, Obstacle::kBackupLink);
    if (!Checking()) return false;
  } else if (backup_file != nullptr) {
    // Only a check reads the backup; the upgrade itself leaves any backup alone.
    if (!Checking()) return Refuse(Obstacle::kBackupPresent);
    JudgeBackup(facts_.other);
    if (done_) return false;
  } else if (Checking() && spellings_[1].total > 0) {
    Refuse(Obstacle::kBackupInTheWay);
  }
  // The day does not matter to a folder that is upgraded already, so a check asks after it only
  // once it knows the folder is not.
  if (Checking()) KnowsToday();
  if (!OpensDataFile() || !AccessCanBeKept()) return false;
  return (Checking() || WithinLimits()) && !refused_;
}

// The day is taken, and with it the local time zone read, before the folder is locked: later
// the clock reads no file, so nothing but the file operations can hold the folder half done.
bool UpgradeChecks::KnowsToday() {
  CalendarDate today{};
  FoundName zone_file;
  const HostError error = clock_.Today(today, zone_file);
  if (!error) {
    conversion_day_ = ComputeConversionDay(today);
    return true;
  }
  return RefuseFailure(error.cause == 0 ? Obstacle::kZoneNotAZoneFile : Obstacle::kZoneUnreadable,
                       TextOf(zone_file), error);
}

// Taken before anything is looked at, so that a second upgrade of this folder waits and then
// finds the backup that the first one made. A check takes no lock: it only looks whether an
// upgrade would have to wait.
bool UpgradeChecks::HoldsFolder() {
  LockState state = LockState::kBusy;
  HostError error = files_.LockFolder(Checking() ? LockRequest::kProbe : LockRequest::kTake, state);
  constexpr auto kWait = static_cast<unsigned>(kFolderLockWaitSeconds);
  if (state == LockState::kBusy && Checking()) return Refuse(Obstacle::kFolderHeld, kWait);
  if (state == LockState::kBusy) {
    words_.Waiting();
    error = files_.LockFolder(LockRequest::kWait, state);
  }
  if (state == LockState::kBusy) return Refuse(Obstacle::kFolderStillHeld, kWait);
  if (error) return RefuseFailure(Obstacle::kLockFailed, kThisFolder, error);
  // Not an obstacle: the upgrade goes on as on a file system without locks, and says so.
  if (state == LockState::kNotKept && error.cause != 0) words_.LockNotKept(error);
  return true;
}

// Read only and never created: the upgrade only reads the version 1.2 file. Denying all sharing
// finds a data file that the application still has open, where a system has sharing.
bool UpgradeChecks::OpensDataFile() {
  const std::uint16_t sharing = files_.TakesSharingRequests() ? kSharingDenyAll : 0;
  const HostError error = files_.OpenRecordFile(data_file_name_, kOldFileNumber, kChpRecordV12Size,
                                                static_cast<std::uint16_t>(kModeInput | sharing));
  if (!error) return true;
  return RefuseFailure(
      error.code == kDosSharingViolation ? Obstacle::kDataFileInUse : Obstacle::kOpenFailed,
      data_file_name_, error);
}

bool UpgradeChecks::AccessCanBeKept() {
  AccessCheck access;
  if (const HostError error = files_.CheckAccessCanBeKept(kOldFileNumber, access)) {
    return RefuseFailure(Obstacle::kAccessUnread, data_file_name_, error);
  }
  if (access.obstacle == AccessObstacle::kNone) return true;
  return Refuse(ObstacleOf(access.obstacle), access.id);
}

// Without a descriptor for the new file, or room under the file-size limit, the upgrade would
// rename, fail and undo; a data file mounted apart would not rename: each is refused before any
// change instead. A limit that cannot be looked at is left to those steps to find.
bool UpgradeChecks::WithinLimits() {
  UpgradeLimits limits;
  files_.CheckUpgradeLimits(kOldFileNumber, LimitsAsked::kDescriptors, limits);
  if (limits.data_file_mounted) return Refuse(Obstacle::kMounted);
  if (limits.too_few_descriptors) return Refuse(Obstacle::kDescriptors);
  if (limits.file_size_limit < kChpRecordV14Size) return Refuse(Obstacle::kFileSizeLimit);
  return true;
}

// A check reads the backup: it tells a finished upgrade, and one cut short, from a backup that
// the data file did not come from.
void UpgradeChecks::JudgeBackup(Text backup_name) {
  const auto refuse_failure = [&](Obstacle obstacle, Text name, HostError error) {
    RefuseFailure(obstacle, name, error);
    files_.CloseFiles({});
  };
  if (spellings_[1].total > 1) {
    Refuse(Obstacle::kBackupSpellings);
    return;
  }
  // Read only and without sharing requests: Quorvane 1.4 may have its data file open.
  HostError error =
      files_.OpenRecordFile(data_file_name_, kOldFileNumber, kChpRecordV14Size, kModeInput);
  if (error) return refuse_failure(Obstacle::kOpenFailed, data_file_name_, error);
  std::uint32_t data_length = 0;
  error = files_.FileLength(kOldFileNumber, data_length);
  if (error) return refuse_failure(Obstacle::kReadFailed, data_file_name_, error);
  ChpRecordV14 data{};
  std::size_t data_read = 0;
  error = files_.ReadRecord(kOldFileNumber, kOnlyRecord, data, kChpRecordV14Size, data_read);
  if (!ReadWhole(error, data_read, data_length, kChpRecordV14Size)) {
    return refuse_failure(Obstacle::kReadFailed, data_file_name_, error);
  }
  error = files_.OpenRecordFile(backup_name, kNewFileNumber, kChpRecordV12Size, kModeInput);
  if (error) return refuse_failure(Obstacle::kOpenFailed, backup_name, error);
  std::uint32_t backup_length = 0;
  error = files_.FileLength(kNewFileNumber, backup_length);
  if (error) return refuse_failure(Obstacle::kReadFailed, backup_name, error);
  ChpRecordV12 backup{};
  std::size_t backup_read = 0;
  error = files_.ReadRecord(kNewFileNumber, kOnlyRecord, backup, kChpRecordV12Size, backup_read);
  if (!ReadWhole(error, backup_read, backup_length, kChpRecordV12Size)) {
    return refuse_failure(Obstacle::kReadFailed, backup_name, error);
  }
  files_.CloseFiles({});

  const std::span<const std::byte> data_bytes =
      std::span(data).first(std::min<std::size_t>(data_length, data.size()));
  switch (JudgeDataBesideBackup(backup, data_bytes, data_length)) {
    case DataBesideBackup::kUpgrade:
      done_ = true;
      words_.Done(facts_);
      return;
    case DataBesideBackup::kUnfinished:
      Refuse(Obstacle::kUnfinishedBesideBackup);
      return;
    case DataBesideBackup::kOther:
      break;
  }
  Refuse(data_length == kChpRecordV12Size ? Obstacle::kStaleBackup : Obstacle::kOtherBackup,
         data_length);
}

// What only a check looks at: the rename, the create and the write find these out for real.
void UpgradeChecks::CheckFolder() {
  // With no backup beside it, only its size tells what the data file holds. The upgrade converts
  // a file of any size as far as it goes, and one of version 1.4 again, which garbles it.
  std::uint32_t length = 0;
  if (const HostError error = files_.FileLength(kOldFileNumber, length)) {
    RefuseFailure(Obstacle::kReadFailed, data_file_name_, error);
  } else if (length != kChpRecordV12Size) {
    Refuse(length == kChpRecordV14Size ? Obstacle::kVersion14Size : Obstacle::kOtherSize, length);
  }
  UpgradeLimits limits;
  files_.CheckUpgradeLimits(kOldFileNumber, LimitsAsked::kEvery, limits);
  if (limits.data_file_frozen) Refuse(Obstacle::kDataFileFrozen);
  if (limits.folder_frozen) {
    Refuse(Obstacle::kFolderFrozen);
  } else if (const HostError error = files_.CheckFolderWritable()) {
    Refuse(error.code == kDosSharingViolation ? Obstacle::kFolderInUse : Obstacle::kFolderRights);
  }
  if (limits.no_free_entry) Refuse(Obstacle::kNoInode);
  if (limits.data_file_mounted) Refuse(Obstacle::kMounted);
  if (limits.too_few_descriptors) Refuse(Obstacle::kDescriptors);
  if (limits.file_size_limit < kChpRecordV14Size) Refuse(Obstacle::kFileSizeLimit);
  if (limits.root_directory_full) Refuse(Obstacle::kRootDirectoryFull);
  if (limits.volume_label_is_backup_name) Refuse(Obstacle::kVolumeLabel);
  SpaceLeft space;
  const HostError error = files_.FreeSpace(space);
  const std::uint64_t needed = RoomForNewFileAndLog(space.allocation_unit);
  if (!error && space.bytes < needed) {
    facts_.second = Shown(needed);
    Refuse(Obstacle::kNoSpace, Shown(space.bytes));
  }
}

}  // namespace quorvane
