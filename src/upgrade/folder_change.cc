#include "upgrade/folder_change.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "upgrade/upgrade_files.h"

namespace quorvane {
namespace {

constexpr std::array<std::int16_t, 2> kBothFiles = {kOldFileNumber, kNewFileNumber};

}  // namespace

ExitStatus FolderChange::Make(Text data_file_name, ConversionDay day) {
  data_file_name_ = data_file_name;
  if (const HostError error = files_.RenameFile(data_file_name_, kBackup)) {
    return Abort(Misstep::kRename, kBackup, error);
  }
  renamed_ = true;
  // The backup must be the file that was checked and is open, or the run would report another
  // program's file as the backup.
  if (!StillNamesOrAbort(kOldFileNumber, kBackup, Misstep::kBackupReplaced))
    return ExitStatus::kFailure;

  HostError error =
      files_.CreateRecordFile(kDataFile, kNewFileNumber, kChpRecordV14Size, kOldFileNumber);
  // A failed create may leave a file that it could not remove; it is then open, and the undo
  // takes it back.
  created_ = files_.IsOpen(kNewFileNumber);
  if (error) return Abort(Misstep::kCreate, kDataFile, error);

  // The backup's length is known before it is read: a read that delivers less than the file
  // holds (a file system that ends a read early) is a failure, not a short file. A file that
  // is shorter than a record converts as far as it goes; the rest of the image stays zero.
  std::uint32_t length = 0;
  error = files_.FileLength(kOldFileNumber, length);
  if (error) return Abort(Misstep::kRead, kBackup, error);
  std::size_t arrived = 0;
  error = files_.ReadRecord(kOldFileNumber, kOnlyRecord, old_record_, kChpRecordV12Size, arrived);
  if (!ReadWhole(error, arrived, length, kChpRecordV12Size)) {
    return Abort(Misstep::kRead, kBackup, error);
  }

  words_.Updating();
  new_record_ = ConvertRecord(old_record_, day);
  error = files_.WriteRecord(kNewFileNumber, kOnlyRecord, new_record_, kChpRecordV14Size);
  if (error) return Abort(Misstep::kWrite, kDataFile, error);

  // Another program may have changed the folder meanwhile (a person who took a stopped or slow
  // upgrade for an interrupted one, and did what a check said of that): the closing line is
  // said only of a folder that holds what this run made. The files must be open to be told
  // apart from others, so this is the last look before the close.
  if (!StillNamesOrAbort(kOldFileNumber, kBackup, Misstep::kBackupReplaced) ||
      !StillNamesOrAbort(kNewFileNumber, kDataFile, Misstep::kNewFileReplaced)) {
    return ExitStatus::kFailure;
  }

  // The close commits the new record and the folder's entries to stable storage.
  error = files_.CloseFiles(kBothFiles);
  if (error) {
    return Abort(Misstep::kClose, files_.IsOpen(kNewFileNumber) ? kDataFile : kBackup, error);
  }
  words_.Complete();
  return ExitStatus::kSuccess;
}

bool FolderChange::StillNamesOrAbort(std::int16_t file_number, Text name, Misstep replaced) {
  bool same = false;
  const HostError error = files_.IsSameFile(file_number, name, same);
  if (same) return true;
  // A look that failed has shown nothing of another program.
  Abort(error ? Misstep::kCheck : replaced, name, error);
  return false;
}

bool FolderChange::MayName(std::int16_t file_number, Text name) {
  bool same = false;
  return files_.IsSameFile(file_number, name, same) || same;
}

ExitStatus FolderChange::Abort(Misstep step, Text name, HostError error) {
  Failure undo_failure;
  const DataPlace place = Undo(undo_failure);
  words_.Aborted(data_file_name_, {step, name, error}, undo_failure, place);
  return ExitStatus::kFailure;
}

// Takes back what this run did, newest first, and finds out where that leaves the data.
DataPlace FolderChange::Undo(Failure& undo_failure) {
  // Only the very file this run renamed goes back under the data file's name, and only the very
  // file it created is removed, never one that another program put in their place. Where that
  // cannot be told (a look that fails, a handle that went with a failed close), the rename
  // back, which never replaces a file, decides, and the file this run made is removed.
  bool backup_is_ours = true;
  bool data_file_in_place = false;
  if (renamed_) {
    backup_is_ours = MayName(kOldFileNumber, kBackup);
    // A rename that the system reported done but that did not happen (DOS's "Ignore" answer to
    // a critical error), or another program that put the file back under its name.
    files_.IsSameFile(kOldFileNumber, data_file_name_, data_file_in_place);
  }
  const bool new_file_is_ours = created_ && MayName(kNewFileNumber, kDataFile);
  // Every pass frees at least one slot, even when a close fails.
  while (files_.IsOpen(kOldFileNumber) || files_.IsOpen(kNewFileNumber)) files_.CloseFiles({});
  if (new_file_is_ours) {
    if (const HostError error = files_.RemoveFile(kDataFile)) {
      undo_failure = {Misstep::kRemove, kDataFile, error};
      return backup_is_ours ? DataPlace::kBackupBesideNewFile : DataPlace::kTakenAwayBesideNewFile;
    }
  }
  if (!renamed_ || data_file_in_place) return DataPlace::kDataFile;
  if (!backup_is_ours) return DataPlace::kTakenAway;
  if (const HostError error = files_.RenameFile(kBackup, data_file_name_)) {
    undo_failure = {Misstep::kRenameBack, data_file_name_, error};
    return DataPlace::kBackup;
  }
  return DataPlace::kDataFile;
}

}  // namespace quorvane
