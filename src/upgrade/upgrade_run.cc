#include "upgrade/upgrade_run.h"

#include <array>
#include <cstdint>
#include <initializer_list>

#include "services/text.h"
#include "upgrade/chp_record.h"
#include "upgrade/conversion_day.h"

namespace quorvane {
namespace {

constexpr Text kTitle = "Quorvane";
constexpr Text kBanner = " v1.2 to 1.4 update utility.";
constexpr Text kCopyrightNotice = "Copyright (c) the Quorvane developers.";
constexpr Text kBaseName = "QUORVANE";
constexpr Text kDataExtension = ".CHP";
constexpr Text kBackupExtension = ".OLD";
constexpr Text kProgramAborted = "Program Aborted...";
constexpr Text kNotReady = "not ready: ";

// The version 1.2 file is open under this number from the checks on, before and after its
// rename, so that everything the run learns of it and reads from it is that very file.
constexpr std::int16_t kOldFileNumber = 1;
constexpr std::int16_t kNewFileNumber = 2;
constexpr std::int32_t kOnlyRecord = 1;
constexpr std::array<std::int16_t, 2> kBothFiles = {kOldFileNumber, kNewFileNumber};

TextBuilder Named(Text extension) {
  TextBuilder name;
  name.Append(kBaseName).Append(extension);
  return name;
}

Text TextOf(const FoundName& name) { return {name.bytes.data(), name.length}; }

bool HasEntryOfKind(const Spellings& spellings, EntryKind kind) {
  for (std::size_t i = 0; i < spellings.held; ++i) {
    if (spellings.entries[i].kind == kind) return true;
  }
  return false;
}

// Where the version 1.2 data is after a failed upgrade has been undone as far as it could be.
enum class DataPlace {
  kDataFile,             // the folder is as it was before the run
  kBackup,               // in the backup, with no data file beside it
  kBackupBesideNewFile,  // in the backup, with an unfinished new data file beside it
  kTakenAway             // another program replaced or moved the backup: not in this folder
};

class UpgradeRun {
 public:
  UpgradeRun(RunMode mode, const ErrorCode& error_code, RecordFiles& files, Console& console,
             Clock& clock)
      : mode_(mode), error_code_(error_code), files_(files), console_(console), clock_(clock) {}

  ExitStatus Run();

 private:
  bool Checking() const { return mode_ == RunMode::kCheck; }
  bool Failed() const { return error_code_.Value() != 0; }
  void SetUpScreen();
  bool MeetsPreconditions();
  void CheckFolder();
  // Says why the upgrade cannot go ahead: the run's whole message with `status`, or, in a
  // check, its first line as one finding.
  void Refuse(Text reason, std::initializer_list<Text> more_lines, ExitStatus status);
  ExitStatus Upgrade();
  ExitStatus Abort(Text failure);
  DataPlace Undo(TextBuilder& undo_failure);
  TextBuilder DescribeFailure(Text action, Text file_name);
  TextBuilder Unchanged() const {
    return TextBuilder().Append(data_file_).Append(" is unchanged.");
  }

  const RunMode mode_;
  const ErrorCode& error_code_;
  RecordFiles& files_;
  Console& console_;
  Clock& clock_;
  const TextBuilder data_file_ = Named(kDataExtension);
  const TextBuilder backup_ = Named(kBackupExtension);
  ChpRecordV12 old_record_{};
  ChpRecordV14 new_record_{};
  std::array<Spellings, 2> spellings_{};  // of the data file's name and of the backup's
  TextBuilder data_file_name_;            // as spelled on disk
  ExitStatus refusal_ = ExitStatus::kSuccess;
  bool refused_ = false;
  bool renamed_ = false;
  bool created_ = false;
};

ExitStatus UpgradeRun::Run() {
  if (!Checking()) SetUpScreen();
  const bool ready = MeetsPreconditions();
  if (Checking()) {
    if (ready) CheckFolder();
    files_.CloseFiles({});
    if (refused_) return ExitStatus::kFailure;
    console_.PrintLine(TextBuilder()
                           .Append("ready: ")
                           .Append(data_file_name_)
                           .Append(" would be upgraded to version 1.4."));
    return ExitStatus::kSuccess;
  }
  if (!ready) {
    files_.CloseFiles({});
    return refusal_;
  }

  console_.PrintLine(
      TextBuilder().Append("Renaming ").Append(data_file_).Append(" to ").Append(backup_));
  console_.PrintLine("");
  // From the rename to the last message an interruption would leave the data half moved.
  console_.HoldInterruptions();
  const ExitStatus status = Upgrade();
  console_.ReleaseInterruptions();
  return status;
}

void UpgradeRun::SetUpScreen() {
  console_.SetColour(7, 0);
  console_.ClearScreen();
  // Each line is joined first and goes out in one write.
  console_.PrintLine(
      TextBuilder().Append(kTitle).Append(kBanner).Append(" ").Append(kCopyrightNotice));
  console_.PrintLine("");
}

void UpgradeRun::Refuse(Text reason, std::initializer_list<Text> more_lines, ExitStatus status) {
  if (!refused_) refusal_ = status;
  refused_ = true;
  if (Checking()) {
    console_.PrintLine(TextBuilder().Append(kNotReady).Append(reason));
    return;
  }
  console_.PrintLine(reason);
  for (const Text line : more_lines) console_.PrintLine(line);
}

// Each test that fails says why. An upgrade stops at the first; a check goes on wherever the
// later tests still mean something.
bool UpgradeRun::MeetsPreconditions() {
  // Taken before anything is looked at, so that a second upgrade of this folder waits and then
  // finds the backup that the first one made.
  files_.LockFolder();
  if (Failed()) {
    Refuse(DescribeFailure("lock", "this folder"), {kProgramAborted}, ExitStatus::kFailure);
    return false;
  }
  const std::array<Text, 2> names = {data_file_, backup_};
  files_.SurveyFolder(names, spellings_);
  if (Failed()) {
    Refuse(DescribeFailure(TextBuilder().Append("look for ").Append(data_file_).Append(" in"),
                           "this folder"),
           {kProgramAborted}, ExitStatus::kFailure);
    return false;
  }

  const Spellings& data_spellings = spellings_[0];
  if (data_spellings.total > 1) {
    // Whichever one the run took, the others would stand in the way of the new file.
    TextBuilder found;
    found.Append("More than one entry here is named ")
        .Append(data_file_)
        .Append(" but for letter case: ");
    for (std::size_t i = 0; i < data_spellings.held; ++i) {
      if (i > 0) found.Append(", ");
      found.Append(TextOf(data_spellings.entries[i].name));
    }
    found.Append(data_spellings.total > data_spellings.held ? Text(", ...") : Text("."));
    Refuse(found,
           {TextBuilder()
                .Append("Keep only the data file under one of these names, then run the ")
                .Append("upgrade again."),
            kProgramAborted},
           ExitStatus::kFailure);
    return false;
  }
  if (data_spellings.total == 0 || data_spellings.entries[0].kind != EntryKind::kFile) {
    Refuse(Named(".CHP file not found."), {kProgramAborted}, ExitStatus::kSuccess);
    return false;
  }
  data_file_name_.Append(TextOf(data_spellings.entries[0].name));

  if (HasEntryOfKind(spellings_[1], EntryKind::kFile)) {
    Refuse(Named(".OLD already exists."),
           {"", "Remove or Rename file and try again...", "Program Aborting..."},
           ExitStatus::kSuccess);
    if (!Checking()) return false;
  } else if (Checking() && spellings_[1].total > 0) {
    Refuse(TextBuilder()
               .Append("A directory or other entry named ")
               .Append(backup_)
               .Append(" is in the way."),
           {}, ExitStatus::kFailure);
  }

  // Read only and never created: the upgrade only reads the version 1.2 file. Denying all
  // sharing finds a data file that the application still has open.
  files_.OpenRecordFile(data_file_name_, kOldFileNumber, kChpRecordV12Size,
                        kModeInput | kSharingDenyAll);
  if (error_code_.Value() == kDosSharingViolation) {
    Refuse(TextBuilder().Append(data_file_).Append(" is in use by another program."),
           {"Close Quorvane and try again.", kProgramAborted}, ExitStatus::kFailure);
    return false;
  }
  if (Failed()) {
    Refuse(DescribeFailure("open", data_file_name_), {Unchanged(), kProgramAborted},
           ExitStatus::kFailure);
    return false;
  }

  AccessCheck access;
  files_.CheckAccessCanBeKept(kOldFileNumber, access);
  if (Failed()) {
    Refuse(DescribeFailure("read the access rights of", data_file_name_),
           {Unchanged(), kProgramAborted}, ExitStatus::kFailure);
    return false;
  }
  if (access.obstacle != AccessObstacle::kNone) {
    const bool owner = access.obstacle == AccessObstacle::kOwner;
    TextBuilder reason;
    reason.Append(data_file_)
        .Append(owner ? Text(" belongs to user ") : Text(" belongs to group "));
    reason.AppendNumber(access.id);
    reason.Append(owner ? Text(", and this user cannot give the new file that owner.")
                        : Text(", which this user is not a member of."));
    Refuse(reason,
           {owner ? Text("Run the upgrade as that user or as root, so that the new file keeps "
                         "the same access.")
                  : Text("Run the upgrade as a member of that group or as root, so that the new "
                         "file keeps the same access."),
            Unchanged(), kProgramAborted},
           ExitStatus::kFailure);
    return false;
  }
  return !refused_;
}

// What only a check looks at: the rename, the create and the write find these out for real.
void UpgradeRun::CheckFolder() {
  files_.CheckFolderWritable();
  if (Failed()) {
    Refuse("This user may not create, rename and remove files in this folder.", {},
           ExitStatus::kFailure);
  }
  const std::uint64_t free_bytes = files_.FreeSpace();
  if (!Failed() && free_bytes < kChpRecordV14Size) {
    Refuse(TextBuilder()
               .Append("Too little free space in this folder for the new ")
               .Append(data_file_)
               .Append("."),
           {}, ExitStatus::kFailure);
  }
}

ExitStatus UpgradeRun::Upgrade() {
  files_.RenameFile(data_file_name_, backup_);
  if (Failed()) {
    return Abort(DescribeFailure(
        TextBuilder().Append("rename ").Append(data_file_name_).Append(" to"), backup_));
  }
  renamed_ = true;
  // A name can change hands between any two calls: the backup must be the file that was
  // checked and is open, or the run would report another program's file as the backup.
  if (!files_.IsSameFile(kOldFileNumber, backup_)) {
    return Abort(TextBuilder()
                     .Append(backup_)
                     .Append(" is not the file that was checked: another program changed ")
                     .Append("the folder during the upgrade."));
  }

  files_.CreateRecordFile(data_file_, kNewFileNumber, kChpRecordV14Size, kOldFileNumber);
  // A failed create may leave a file that it could not remove; it is then open, and the undo
  // takes it back.
  created_ = files_.IsOpen(kNewFileNumber);
  if (Failed()) return Abort(DescribeFailure("create", data_file_));

  files_.ReadRecord(kOldFileNumber, kOnlyRecord, old_record_, kChpRecordV12Size);
  // A file shorter than a record converts as far as it goes; the rest of the image stays zero.
  if (Failed() && error_code_.Value() != kShortRead) {
    return Abort(DescribeFailure("read", backup_));
  }

  console_.PrintLine(TextBuilder().Append("Updating ").Append(data_file_).Append(" v1.2 to v1.4"));
  console_.PrintLine("");
  new_record_ = ConvertRecord(old_record_, ComputeConversionDay(clock_));
  files_.WriteRecord(kNewFileNumber, kOnlyRecord, new_record_, kChpRecordV14Size);
  if (Failed()) return Abort(DescribeFailure("write", data_file_));

  // The close commits the new record and the folder's entries to stable storage.
  files_.CloseFiles(kBothFiles);
  if (Failed()) {
    return Abort(
        DescribeFailure("close", files_.IsOpen(kNewFileNumber) ? Text(data_file_) : Text(backup_)));
  }
  console_.PrintLine("File conversion complete...");
  return ExitStatus::kSuccess;
}

TextBuilder UpgradeRun::DescribeFailure(Text action, Text file_name) {
  TextBuilder message;
  message.Append("Could not ").Append(action).Append(" ").Append(file_name).Append(": error ");
  message.AppendNumber(error_code_.Value())
      .Append(" (")
      .Append(files_.DescribeError())
      .Append(").");
  return message;
}

ExitStatus UpgradeRun::Abort(Text failure_text) {
  // The failure is described before the undo's own operations replace the error code.
  TextBuilder failure;
  failure.Append(failure_text);
  TextBuilder undo_failure;
  const DataPlace place = Undo(undo_failure);

  console_.PrintLine(failure);
  switch (place) {
    case DataPlace::kDataFile:
      console_.PrintLine(Unchanged());
      break;
    case DataPlace::kBackup:
      console_.PrintLine(undo_failure);
      console_.PrintLine(
          TextBuilder().Append("Your version 1.2 data is in ").Append(backup_).Append("."));
      console_.PrintLine(TextBuilder()
                             .Append("Rename ")
                             .Append(backup_)
                             .Append(" to ")
                             .Append(data_file_name_)
                             .Append(", then run the upgrade again."));
      break;
    case DataPlace::kTakenAway:
      console_.PrintLine(TextBuilder()
                             .Append("Another program replaced or moved ")
                             .Append(backup_)
                             .Append(" during the upgrade; it was not renamed back."));
      console_.PrintLine(TextBuilder()
                             .Append("Your version 1.2 data is no longer in this folder under ")
                             .Append(backup_)
                             .Append(": restore ")
                             .Append(data_file_name_)
                             .Append(" from a copy."));
      break;
    case DataPlace::kBackupBesideNewFile:
      console_.PrintLine(undo_failure);
      console_.PrintLine(TextBuilder()
                             .Append("Your version 1.2 data is in ")
                             .Append(backup_)
                             .Append("; ")
                             .Append(data_file_)
                             .Append(" is an unfinished new file."));
      console_.PrintLine(TextBuilder()
                             .Append("Delete ")
                             .Append(data_file_)
                             .Append(", rename ")
                             .Append(backup_)
                             .Append(" to ")
                             .Append(data_file_name_)
                             .Append(", then run the upgrade again."));
      break;
  }
  console_.PrintLine(kProgramAborted);
  return ExitStatus::kFailure;
}

// Takes back what this run did, newest first.
DataPlace UpgradeRun::Undo(TextBuilder& undo_failure) {
  // Only the very file this run renamed goes back under the data file's name, never one that
  // another program put in its place. Where that cannot be told (the file's handle went with a
  // failed close), the rename back is left to decide.
  bool backup_is_ours = true;
  if (renamed_) {
    backup_is_ours = files_.IsSameFile(kOldFileNumber, backup_) || Failed();
  }
  // Every pass frees at least one slot, even when a close fails.
  while (files_.IsOpen(kOldFileNumber) || files_.IsOpen(kNewFileNumber)) files_.CloseFiles({});
  if (created_) {
    files_.RemoveFile(data_file_);
    if (Failed()) {
      undo_failure = DescribeFailure("remove the unfinished", data_file_);
      return DataPlace::kBackupBesideNewFile;
    }
  }
  if (!backup_is_ours) return DataPlace::kTakenAway;
  if (renamed_) {
    files_.RenameFile(backup_, data_file_name_);
    if (Failed()) {
      undo_failure = DescribeFailure(
          TextBuilder().Append("rename ").Append(backup_).Append(" back to"), data_file_name_);
      return DataPlace::kBackup;
    }
  }
  return DataPlace::kDataFile;
}

}  // namespace

ExitStatus RunUpgrade(RunMode mode, const ErrorCode& error_code, RecordFiles& files,
                      Console& console, Clock& clock) {
  UpgradeRun run(mode, error_code, files, console, clock);
  return run.Run();
}

}  // namespace quorvane
