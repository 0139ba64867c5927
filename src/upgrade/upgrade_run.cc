#include "upgrade/upgrade_run.h"

#include <array>
#include <cstdint>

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

constexpr std::int16_t kBackupFileNumber = 1;
constexpr std::int16_t kNewFileNumber = 2;
constexpr std::int32_t kOnlyRecord = 1;
constexpr std::array<std::int16_t, 2> kBothFiles = {kBackupFileNumber, kNewFileNumber};

TextBuilder Named(Text extension) {
  TextBuilder name;
  name.Append(kBaseName).Append(extension);
  return name;
}

// Where the version 1.2 data is after a failed upgrade has been undone as far as it could be.
enum class DataPlace {
  kDataFile,            // the folder is as it was before the run
  kBackup,              // in the backup, with no data file beside it
  kBackupBesideNewFile  // in the backup, with an unfinished new data file beside it
};

class UpgradeRun {
 public:
  UpgradeRun(Host& clock, const ErrorCode& error_code, RecordFiles& files, Console& console)
      : clock_(clock), error_code_(error_code), files_(files), console_(console) {}

  ExitStatus Run();

 private:
  ExitStatus Upgrade();
  bool Failed() const { return error_code_.Value() != 0; }
  ExitStatus Abort(Text action, Text file_name);
  DataPlace Undo(TextBuilder& undo_failure);
  TextBuilder DescribeFailure(Text action, Text file_name);
  bool AnyFileOpen() const;

  Host& clock_;
  const ErrorCode& error_code_;
  RecordFiles& files_;
  Console& console_;
  ChpRecordV12 old_record_{};
  ChpRecordV14 new_record_{};
  TextBuilder data_file_name_;  // as spelled on disk, to be put back by an undo
  bool renamed_ = false;
  bool created_ = false;
};

ExitStatus UpgradeRun::Run() {
  console_.SetColour(7, 0);
  console_.ClearScreen();
  console_.PrintText(kTitle);
  console_.PrintLine(TextBuilder().Append(kBanner).Append(" ").Append(kCopyrightNotice));
  console_.PrintLine("");

  const Text data_file = files_.FileExists(Named(kDataExtension));
  if (data_file.Empty()) {
    console_.PrintLine(Named(".CHP file not found."));
    console_.PrintLine("Program Aborted...");
    return ExitStatus::kSuccess;
  }
  data_file_name_.Append(data_file);
  if (!files_.FileExists(Named(kBackupExtension)).Empty()) {
    console_.PrintLine(Named(".OLD already exists."));
    console_.PrintLine("");
    console_.PrintLine("Remove or Rename file and try again...");
    console_.PrintLine("Program Aborting...");
    return ExitStatus::kSuccess;
  }

  console_.PrintText(
      TextBuilder().Append("Renaming ").Append(Named(kDataExtension)).Append(" to "));
  console_.PrintLine(Named(kBackupExtension));
  console_.PrintLine("");
  // From the rename to the last message an interruption would leave the data half moved.
  console_.HoldInterruptions();
  const ExitStatus status = Upgrade();
  console_.ReleaseInterruptions();
  return status;
}

ExitStatus UpgradeRun::Upgrade() {
  const TextBuilder data_file = Named(kDataExtension);
  const TextBuilder backup = Named(kBackupExtension);

  files_.RenameFile(data_file, backup);
  if (Failed()) {
    return Abort(TextBuilder().Append("rename ").Append(data_file).Append(" to"), backup);
  }
  renamed_ = true;

  // The backup is only read, so a read-only data file converts and keeps its permissions.
  files_.OpenRecordFile(backup, kBackupFileNumber, kChpRecordV12Size,
                        kModeRecord | kAccessRequestRead);
  if (Failed()) return Abort("open", backup);
  files_.CreateRecordFile(data_file, kNewFileNumber, kChpRecordV14Size, backup);
  if (Failed()) return Abort("create", data_file);
  created_ = true;

  files_.ReadRecord(kBackupFileNumber, kOnlyRecord, old_record_, kChpRecordV12Size);
  // A file shorter than a record converts as far as it goes; the rest of the image stays zero.
  if (Failed() && error_code_.Value() != kShortRead) return Abort("read", backup);

  console_.PrintLine(TextBuilder().Append("Updating ").Append(data_file).Append(" v1.2 to v1.4"));
  console_.PrintLine("");
  new_record_ = ConvertRecord(old_record_, ComputeConversionDay(clock_));
  files_.WriteRecord(kNewFileNumber, kOnlyRecord, new_record_, kChpRecordV14Size);
  if (Failed()) return Abort("write", data_file);

  // The close commits the new record and the folder's entries to stable storage.
  files_.CloseFiles(kBothFiles);
  if (Failed()) {
    const bool new_file_open = files_.Table()[kNewFileNumber - 1].InUse();
    return Abort("close", new_file_open ? Text(data_file) : Text(backup));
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

ExitStatus UpgradeRun::Abort(Text action, Text file_name) {
  // The failure is described before the undo's own operations replace the error code.
  const TextBuilder failure = DescribeFailure(action, file_name);
  TextBuilder undo_failure;
  const DataPlace place = Undo(undo_failure);

  console_.PrintLine(failure);
  const TextBuilder data_file = Named(kDataExtension);
  const TextBuilder backup = Named(kBackupExtension);
  switch (place) {
    case DataPlace::kDataFile:
      console_.PrintLine(TextBuilder().Append(data_file).Append(" is unchanged."));
      break;
    case DataPlace::kBackup:
      console_.PrintLine(undo_failure);
      console_.PrintLine(
          TextBuilder().Append("Your version 1.2 data is in ").Append(backup).Append("."));
      console_.PrintLine(
          TextBuilder().Append("Rename ").Append(backup).Append(" to ").Append(data_file).Append(
              ", then run the upgrade again."));
      break;
    case DataPlace::kBackupBesideNewFile:
      console_.PrintLine(undo_failure);
      console_.PrintLine(TextBuilder()
                             .Append("Your version 1.2 data is in ")
                             .Append(backup)
                             .Append("; ")
                             .Append(data_file)
                             .Append(" is an unfinished new file."));
      console_.PrintLine(TextBuilder()
                             .Append("Delete ")
                             .Append(data_file)
                             .Append(", rename ")
                             .Append(backup)
                             .Append(" to ")
                             .Append(data_file)
                             .Append(", then run the upgrade again."));
      break;
  }
  console_.PrintLine("Program Aborted...");
  return ExitStatus::kFailure;
}

bool UpgradeRun::AnyFileOpen() const {
  for (const FileSlot& slot : files_.Table()) {
    if (slot.InUse()) return true;
  }
  return false;
}

// Takes back what this run did, newest first.
DataPlace UpgradeRun::Undo(TextBuilder& undo_failure) {
  // Every pass frees at least one slot, even when a close fails.
  while (AnyFileOpen()) files_.CloseFiles({});
  const TextBuilder data_file = Named(kDataExtension);
  const TextBuilder backup = Named(kBackupExtension);
  if (created_) {
    files_.RemoveFile(data_file);
    if (Failed()) {
      undo_failure = DescribeFailure("remove the unfinished", data_file);
      return DataPlace::kBackupBesideNewFile;
    }
  }
  if (renamed_) {
    files_.RenameFile(backup, data_file_name_);
    if (Failed()) {
      undo_failure = DescribeFailure(
          TextBuilder().Append("rename ").Append(backup).Append(" back to"), data_file);
      return DataPlace::kBackup;
    }
  }
  return DataPlace::kDataFile;
}

}  // namespace

ExitStatus RunUpgrade(Host& clock, const ErrorCode& error_code, RecordFiles& files,
                      Console& console) {
  UpgradeRun run(clock, error_code, files, console);
  return run.Run();
}

}  // namespace quorvane
