#include "upgrade/upgrade_run.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "services/text.h"
#include "upgrade/chp_record.h"
#include "upgrade/command_line.h"
#include "upgrade/conversion_day.h"
#include "upgrade/finished_upgrade.h"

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

// What stands in the way, one word for each kind of obstacle, which every "not ready: " line
// gives first: scripts count and sort by it, so each stays as it is in every later version.
enum class Obstacle : std::uint8_t {
  kNoDataFile,
  kInterrupted,
  kStaleBackup,
  kOtherBackup,
  kInTheWay,
  kSpellings,
  kLink,
  kSize,
  kHeld,
  kInUse,
  kAccess,
  kFrozen,
  kFolderRights,
  kNoEntry,
  kNoSpace,
  kDescriptors,
  kFileSizeLimit,
  kMounted,
  kTimeZone,
  kError,
};

constexpr std::array<Text, 20> kObstacleWords = {
    "no-data-file",  "interrupted", "stale-backup", "other-backup", "in-the-way",      "spellings",
    "link",          "size",        "held",         "in-use",       "access",          "frozen",
    "folder-rights", "no-entry",    "no-space",     "descriptors",  "file-size-limit", "mounted",
    "time-zone",     "error",
};
constexpr std::size_t kLongestWord = 15;

Text WordOf(Obstacle obstacle) { return kObstacleWords[static_cast<std::size_t>(obstacle)]; }

// "Could not ACTION NAME: error CODE (WORDS).", at most `most` bytes: a long name gives way.
TextBuilder FailureText(Text action, Text name, unsigned code, Text words, std::size_t most) {
  TextBuilder rest;
  rest.Append(": error ").AppendNumber(code).Append(" (").Append(words).Append(").");
  TextBuilder message;
  message.Append("Could not ").Append(action).Append(" ").AppendNameThen(name, rest, most);
  return message;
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

// Where the version 1.2 data is after a failed upgrade has been undone as far as it could be.
enum class DataPlace {
  kDataFile,               // the folder is as it was before the run
  kBackup,                 // in the backup, with no data file beside it
  kBackupBesideNewFile,    // in the backup, with an unfinished new data file beside it
  kTakenAway,              // another program replaced or moved the backup: not in this folder
  kTakenAwayBesideNewFile  // as kTakenAway, with an unfinished new data file in the way
};

class UpgradeRun {
 public:
  UpgradeRun(const RunOptions& options, const ErrorCode& error_code, RecordFiles& files,
             Console& console, Clock& clock)
      : options_(options),
        error_code_(error_code),
        files_(files),
        console_(console),
        clock_(clock) {}

  ExitStatus Run();

 private:
  bool Checking() const { return options_.mode == RunMode::kCheck; }
  bool Failed() const { return error_code_.Value() != 0; }
  // How long a line of this run may be: a check puts its own words before each.
  std::size_t LineRoom() const {
    return TextBuilder::kCapacity - (Checking() ? kNotReady.Length() + kLongestWord + 2 : 0u);
  }
  // Whether a read of at most `asked` bytes from a file of `length` bytes delivered all of them
  // that the file holds: `arrived` bytes, and no failure but the file's end.
  bool ReadWhole(std::size_t arrived, std::uint32_t length, std::size_t asked) const {
    if (Failed() && error_code_.Value() != kShortRead) return false;
    return arrived >= std::min<std::size_t>(length, asked);
  }
  ExitStatus Check();
  // One line of a check's answer: `prefix`, the folder where several are checked, and `text`.
  void Finding(Text prefix, Text text);
  void SetUpScreen();
  bool MeetsPreconditions();
  bool KnowsToday();
  bool HoldsFolder();
  void JudgeBackup(Text backup_name);
  void CheckFolder();
  // Says why the upgrade cannot go ahead: the run's whole message with `status`, or, in a
  // check, its first line as one finding.
  void Refuse(Obstacle obstacle, Text reason, std::initializer_list<Text> more_lines,
              ExitStatus status);
  // A link would be renamed in place of the file, and the file itself never upgraded.
  void RefuseLink(const Spellings::Entry& link, Text advice);
  ExitStatus Upgrade();
  // Whether `name` is still the file open under `file_number`; where it is not, `why` says so
  // (the look at it failed, or another program changed the folder).
  bool StillNames(std::int16_t file_number, Text name, Text what_it_was, TextBuilder& why);
  ExitStatus Abort(Text failure);
  DataPlace Undo(TextBuilder& undo_failure);
  TextBuilder DescribeFailure(Text action, Text file_name);
  TextBuilder TooFewDescriptors() const {
    return TextBuilder()
        .Append("This process may not open another file for the new ")
        .Append(data_file_)
        .Append(" (the open-file limit, ulimit -n, is reached).");
  }
  TextBuilder FileSizeLimited() const {
    return TextBuilder()
        .Append("This process may not write a file as large as the new ")
        .Append(data_file_)
        .Append(" (the file-size limit, ulimit -f, is below ")
        .AppendNumber(kChpRecordV14Size)
        .Append(" bytes).");
  }
  TextBuilder MountedApart() const {
    return TextBuilder()
        .Append(data_file_name_)
        .Append(" is mounted here from elsewhere (a bind mount, as docker run -v makes): it cannot "
                "be renamed.");
  }
  TextBuilder Unchanged() const {
    return TextBuilder().Append(data_file_).Append(" is unchanged.");
  }

  const RunOptions& options_;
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
  ConversionDay conversion_day_ = 0;
  ExitStatus refusal_ = ExitStatus::kSuccess;
  bool refused_ = false;
  bool done_ = false;  // a check found the upgrade made already
  bool renamed_ = false;
  bool created_ = false;
};

ExitStatus UpgradeRun::Run() {
  if (Checking()) return Check();
  SetUpScreen();
  if (!MeetsPreconditions()) {
    files_.CloseFiles({});
    return refusal_;
  }

  console_.PrintLine(
      TextBuilder().Append("Renaming ").Append(data_file_).Append(" to ").Append(backup_));
  console_.PrintLine("");
  // From the rename to the last message an interruption would leave the data half moved; the
  // caller lets go once it has kept the record of the run.
  console_.HoldInterruptions();
  return Upgrade();
}

// Scripts read the answer by its status and the start of each line: exactly one "ready: " or
// "done: " line, or one "not ready: " line for each obstacle.
ExitStatus UpgradeRun::Check() {
  // While another program holds the folder, an upgrade of it may be under way, and its files
  // show only a moment of it: none of them is judged, and nothing is advised.
  if (HoldsFolder() && MeetsPreconditions()) CheckFolder();
  files_.CloseFiles({});
  if (done_) return ExitStatus::kAlreadyDone;
  if (refused_) return ExitStatus::kFailure;
  Finding("ready: ",
          TextBuilder().AppendName(data_file_name_).Append(" would be upgraded to version 1.4."));
  return ExitStatus::kSuccess;
}

void UpgradeRun::Finding(Text prefix, Text text) {
  if (options_.folder_label.Empty()) {
    console_.PrintInterfaceLine(TextBuilder().Append(prefix).Append(text));
  } else {
    console_.PrintFinding(prefix, options_.folder_label, text);
  }
}

void UpgradeRun::SetUpScreen() {
  if (options_.clears_screen) {
    console_.SetColour(7, 0);
    console_.ClearScreen();
  }
  // One transcript of several: the line before it says whose it is.
  if (!options_.folder_label.Empty()) console_.PrintNameLine("folder: ", options_.folder_label);
  // Each line is joined first and goes out in one write.
  console_.PrintLine(
      TextBuilder().Append(kTitle).Append(kBanner).Append(" ").Append(kCopyrightNotice));
  console_.PrintLine("");
}

void UpgradeRun::Refuse(Obstacle obstacle, Text reason, std::initializer_list<Text> more_lines,
                        ExitStatus status) {
  if (!refused_) refusal_ = status;
  refused_ = true;
  if (Checking()) {
    Finding(kNotReady, TextBuilder().Append(WordOf(obstacle)).Append(": ").Append(reason));
    return;
  }
  console_.PrintLine(reason);
  for (const Text line : more_lines) console_.PrintLine(line);
}

void UpgradeRun::RefuseLink(const Spellings::Entry& link, Text advice) {
  TextBuilder reason;
  reason.AppendName(TextOf(link.name)).Append(" is a symbolic link");
  // Where the link leads may not be readable.
  if (link.target.length > 0) {
    reason.Append(" to ").AppendNameThen(TextOf(link.target), ".", LineRoom());
  } else {
    reason.Append(".");
  }
  Refuse(Obstacle::kLink, reason, {advice, kProgramAborted}, ExitStatus::kFailure);
}

// Each test that fails says why. An upgrade stops at the first; a check goes on wherever the
// later tests still mean something.
bool UpgradeRun::MeetsPreconditions() {
  if (!Checking() && !(KnowsToday() && HoldsFolder())) return false;
  const std::array<Text, 2> names = {data_file_, backup_};
  files_.SurveyFolder(names, spellings_);
  if (Failed()) {
    Refuse(Obstacle::kError,
           DescribeFailure(TextBuilder().Append("look for ").Append(data_file_).Append(" in"),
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
      found.AppendName(TextOf(data_spellings.entries[i].name));
    }
    found.Append(data_spellings.total > data_spellings.held ? Text(", ...") : Text("."));
    Refuse(Obstacle::kSpellings, found,
           {TextBuilder()
                .Append("Keep only the data file under one of these names, then run the ")
                .Append("upgrade again."),
            kProgramAborted},
           ExitStatus::kFailure);
    return false;
  }
  if (const Spellings::Entry* link = FirstLink(data_spellings)) {
    RefuseLink(*link, "Run the upgrade in the folder that holds the data file itself.");
    return false;
  }
  const Spellings::Entry* const backup_file = EntryOfKind(spellings_[1], EntryKind::kFile);
  const Spellings::Entry* const backup_link = FirstLink(spellings_[1]);
  constexpr Text kRemoveLink = "Remove or Rename the link and try again...";
  if (data_spellings.total == 0 && backup_file != nullptr && backup_link == nullptr &&
      Checking()) {
    Refuse(Obstacle::kInterrupted,
           TextBuilder()
               .Append(Named(".CHP file not found, but "))
               .AppendName(TextOf(backup_file->name))
               .Append(" is there, as an interrupted upgrade leaves it: rename it to ")
               .Append(data_file_)
               .Append(", then run the upgrade again."),
           {}, ExitStatus::kFailure);
    return false;
  }
  if (data_spellings.total == 0 || data_spellings.entries[0].kind != EntryKind::kFile) {
    Refuse(Obstacle::kNoDataFile, Named(".CHP file not found."), {kProgramAborted},
           ExitStatus::kSuccess);
    // Renamed to the data file's name, as the backup of an interrupted upgrade is, a link would
    // make the data file a link.
    if (Checking() && backup_link != nullptr) RefuseLink(*backup_link, kRemoveLink);
    return false;
  }
  data_file_name_.Append(TextOf(data_spellings.entries[0].name));

  if (backup_link != nullptr) {
    RefuseLink(*backup_link, kRemoveLink);
    if (!Checking()) return false;
  } else if (backup_file != nullptr) {
    if (!Checking()) {
      Refuse(Obstacle::kStaleBackup, Named(".OLD already exists."),
             {"", "Remove or Rename file and try again...", "Program Aborting..."},
             ExitStatus::kSuccess);
      return false;
    }
    JudgeBackup(TextOf(backup_file->name));
    if (done_) return false;
  } else if (Checking() && spellings_[1].total > 0) {
    Refuse(Obstacle::kInTheWay,
           TextBuilder()
               .Append("A directory or other entry named ")
               .Append(backup_)
               .Append(" is in the way."),
           {}, ExitStatus::kFailure);
  }
  // The day does not matter to a folder that is upgraded already, so a check asks after it only
  // once it knows the folder is not.
  if (Checking()) KnowsToday();

  // Read only and never created: the upgrade only reads the version 1.2 file. Denying all
  // sharing finds a data file that the application still has open, where a system has sharing.
  const std::uint16_t sharing = files_.TakesSharingRequests() ? kSharingDenyAll : 0;
  files_.OpenRecordFile(data_file_name_, kOldFileNumber, kChpRecordV12Size,
                        static_cast<std::uint16_t>(kModeInput | sharing));
  if (error_code_.Value() == kDosSharingViolation) {
    Refuse(Obstacle::kInUse,
           TextBuilder().Append(data_file_).Append(" is in use by another program."),
           {"Close Quorvane and try again.", kProgramAborted}, ExitStatus::kFailure);
    return false;
  }
  if (Failed()) {
    Refuse(Obstacle::kError, DescribeFailure("open", data_file_name_),
           {Unchanged(), kProgramAborted}, ExitStatus::kFailure);
    return false;
  }

  AccessCheck access;
  files_.CheckAccessCanBeKept(kOldFileNumber, access);
  if (Failed()) {
    Refuse(Obstacle::kError, DescribeFailure("read the access rights of", data_file_name_),
           {Unchanged(), kProgramAborted}, ExitStatus::kFailure);
    return false;
  }
  if (access.obstacle != AccessObstacle::kNone) {
    const bool group = access.obstacle == AccessObstacle::kGroup ||
                       access.obstacle == AccessObstacle::kUnmappedGroup;
    TextBuilder reason;
    reason.Append(data_file_).Append(group ? Text(" belongs to group ") : Text(" belongs to user "));
    reason.AppendNumber(access.id);
    Text advice = group ? Text("Run the upgrade as a member of that group or as root, so that the "
                               "new file keeps the same access.")
                        : Text("Run the upgrade as that user or as root, so that the new file "
                               "keeps the same access.");
    switch (access.obstacle) {
      case AccessObstacle::kOwner:
        reason.Append(", and this user cannot give the new file that owner.");
        break;
      case AccessObstacle::kGroup:
        reason.Append(", which this user is not a member of.");
        break;
      case AccessObstacle::kUnmappedOwner:
      case AccessObstacle::kUnmappedGroup:
        reason.Append(", which stands for one that this user namespace does not map: no file ")
            .Append("made here can be given it.");
        advice = "Run the upgrade outside this container or user namespace, so that the new file "
                 "keeps the same access.";
        break;
      case AccessObstacle::kStickyFolder:
        reason.Append(", and in this folder, which has the sticky bit, only that user, the ")
            .Append("folder's owner or root may rename it.");
        break;
      case AccessObstacle::kNone:
        break;
    }
    Refuse(Obstacle::kAccess, reason, {advice, Unchanged(), kProgramAborted}, ExitStatus::kFailure);
    return false;
  }
  // Without a descriptor for the new file, or room under the file-size limit, the upgrade would
  // rename, fail and undo; a data file mounted apart would not rename: each is refused before
  // any change instead.
  if (!Checking()) {
    const UpgradeLimits limits =
        files_.CheckUpgradeLimits(kOldFileNumber, LimitsAsked::kDescriptors);
    if (limits.data_file_mounted) {
      Refuse(Obstacle::kMounted, MountedApart(),
             {"Run the upgrade where the data file itself is.", Unchanged(), kProgramAborted},
             ExitStatus::kFailure);
      return false;
    }
    if (limits.too_few_descriptors) {
      Refuse(Obstacle::kDescriptors, TooFewDescriptors(), {Unchanged(), kProgramAborted},
             ExitStatus::kFailure);
      return false;
    }
    if (limits.file_size_limit < kChpRecordV14Size) {
      Refuse(Obstacle::kFileSizeLimit, FileSizeLimited(), {Unchanged(), kProgramAborted},
             ExitStatus::kFailure);
      return false;
    }
  }
  return !refused_;
}

// The day is taken, and with it the local time zone read, before the folder is locked: later
// the clock reads no file, so nothing but the file operations can hold the folder half done.
bool UpgradeRun::KnowsToday() {
  CalendarDate today{};
  FoundName zone_file;
  const HostError error = clock_.Today(today, zone_file);
  if (!error) {
    conversion_day_ = ComputeConversionDay(today);
    return true;
  }
  TextBuilder reason;
  if (error.cause == 0) {
    reason.Append("The local time zone file ")
        .AppendNameThen(TextOf(zone_file), " is not a time zone file.", LineRoom());
  } else {
    reason = FailureText("read the local time zone file", TextOf(zone_file), error.code,
                         WordText(clock_.DescribeError(error.cause)), LineRoom());
  }
  Refuse(Obstacle::kTimeZone, reason,
         {"Set TZ to a time zone this system has, or to a rule such as UTC0, then run the upgrade "
          "again.",
          "Nothing was changed.", kProgramAborted},
         ExitStatus::kFailure);
  return false;
}

// Taken before anything is looked at, so that a second upgrade of this folder waits and then
// finds the backup that the first one made. A check takes no lock: it only looks whether an
// upgrade would have to wait.
bool UpgradeRun::HoldsFolder() {
  LockState state = files_.LockFolder(Checking() ? LockRequest::kProbe : LockRequest::kTake);
  if (state == LockState::kBusy && Checking()) {
    Refuse(Obstacle::kHeld,
           TextBuilder()
               .Append("Another program holds this folder; an upgrade would wait for it, at most ")
               .AppendNumber(static_cast<unsigned>(kFolderLockWaitSeconds))
               .Append(" seconds."),
           {}, ExitStatus::kFailure);
    return false;
  }
  if (state == LockState::kBusy) {
    console_.PrintLine("Waiting for another program that holds this folder...");
    state = files_.LockFolder(LockRequest::kWait);
  }
  if (state == LockState::kBusy) {
    Refuse(Obstacle::kHeld,
           TextBuilder()
               .Append("Another program still holds this folder after ")
               .AppendNumber(static_cast<unsigned>(kFolderLockWaitSeconds))
               .Append(" seconds."),
           {"If this upgrade was started under a lock on this folder (flock), lock another file "
            "instead; otherwise let that program end, then run the upgrade again.",
            "Nothing was changed.", kProgramAborted},
           ExitStatus::kFailure);
    return false;
  }
  if (Failed()) {
    Refuse(Obstacle::kError, DescribeFailure("lock", "this folder"), {kProgramAborted},
           ExitStatus::kFailure);
    return false;
  }
  if (state == LockState::kNotKept && error_code_.Cause() != 0) {
    // Not an obstacle: the upgrade goes on as on a file system without locks, and says so.
    console_.PrintErrorLine(TextBuilder()
                                .Append(kProgramName)
                                .Append(": this folder cannot be locked (")
                                .Append(files_.DescribeError())
                                .Append("); nothing keeps a second upgrade of it out meanwhile."));
  }
  return true;
}

// Only a check reads the backup: it tells a finished upgrade, and one cut short, from a backup
// that the data file did not come from. The upgrade itself leaves any backup alone.
void UpgradeRun::JudgeBackup(Text backup_name) {
  const auto refuse_failure = [&](Text action, Text name) {
    Refuse(Obstacle::kError, DescribeFailure(action, name), {}, ExitStatus::kFailure);
    files_.CloseFiles({});
  };
  if (spellings_[1].total > 1) {
    Refuse(Obstacle::kSpellings, Named(".OLD already exists, in more than one letter case."), {},
           ExitStatus::kFailure);
    return;
  }
  // Read only and without sharing requests: Quorvane 1.4 may have its data file open.
  files_.OpenRecordFile(data_file_name_, kOldFileNumber, kChpRecordV14Size, kModeInput);
  if (Failed()) return refuse_failure("open", data_file_name_);
  // A read that delivers less than a file's length says it holds is a failed read, never the
  // start of a shorter file.
  const std::uint32_t data_length = files_.FileLength(kOldFileNumber);
  if (Failed()) return refuse_failure("read", data_file_name_);
  ChpRecordV14 data{};
  const std::size_t data_read =
      files_.ReadRecord(kOldFileNumber, kOnlyRecord, data, kChpRecordV14Size);
  if (!ReadWhole(data_read, data_length, kChpRecordV14Size)) {
    return refuse_failure("read", data_file_name_);
  }
  files_.OpenRecordFile(backup_name, kNewFileNumber, kChpRecordV12Size, kModeInput);
  if (Failed()) return refuse_failure("open", backup_name);
  const std::uint32_t backup_length = files_.FileLength(kNewFileNumber);
  if (Failed()) return refuse_failure("read", backup_name);
  ChpRecordV12 backup{};
  const std::size_t backup_read =
      files_.ReadRecord(kNewFileNumber, kOnlyRecord, backup, kChpRecordV12Size);
  if (!ReadWhole(backup_read, backup_length, kChpRecordV12Size)) {
    return refuse_failure("read", backup_name);
  }
  files_.CloseFiles({});

  const std::span<const std::byte> data_bytes =
      std::span(data).first(std::min<std::size_t>(data_length, data.size()));
  switch (JudgeDataBesideBackup(backup, data_bytes, data_length)) {
    case DataBesideBackup::kUpgrade:
      done_ = true;
      Finding("done: ", TextBuilder()
                            .AppendName(data_file_name_)
                            .Append(" is upgraded to version 1.4 already; ")
                            .AppendName(backup_name)
                            .Append(" keeps the version 1.2 data."));
      return;
    case DataBesideBackup::kUnfinished:
      Refuse(Obstacle::kInterrupted,
             TextBuilder()
                 .AppendName(data_file_name_)
                 .Append(" is an unfinished new file beside ")
                 .AppendName(backup_name)
                 .Append(", as an interrupted upgrade leaves them: delete it, rename ")
                 .AppendName(backup_name)
                 .Append(" to ")
                 .Append(data_file_)
                 .Append(", then run the upgrade again."),
             {}, ExitStatus::kFailure);
      return;
    case DataBesideBackup::kOther:
      break;
  }
  TextBuilder stale;
  stale.AppendName(backup_name).Append(" already exists");
  if (data_length == kChpRecordV12Size) {
    stale.Append(", a stale backup beside a version 1.2 ")
        .AppendName(data_file_name_)
        .Append(" (1380 bytes) that is not its upgrade: move ")
        .AppendName(backup_name)
        .Append(" away, then run the upgrade again.");
  } else {
    stale.Append(", and ").AppendName(data_file_name_).Append(" (");
    stale.AppendNumber(data_length)
        .Append(" bytes) is not its upgrade: keep both until you know which one holds your data.");
  }
  Refuse(data_length == kChpRecordV12Size ? Obstacle::kStaleBackup : Obstacle::kOtherBackup, stale,
         {}, ExitStatus::kFailure);
}

// What only a check looks at: the rename, the create and the write find these out for real.
void UpgradeRun::CheckFolder() {
  // With no backup beside it, only its size tells what the data file holds. The upgrade converts
  // a file of any size as far as it goes, and one of version 1.4 again, which garbles it.
  const std::uint32_t length = files_.FileLength(kOldFileNumber);
  if (Failed()) {
    Refuse(Obstacle::kError, DescribeFailure("read", data_file_name_), {}, ExitStatus::kFailure);
  } else if (length != kChpRecordV12Size) {
    TextBuilder size;
    size.AppendName(data_file_name_).Append(" is ");
    size.AppendNumber(length).Append(" bytes long, not the 1380 bytes of a version 1.2 data file: ");
    size.Append(length == kChpRecordV14Size
                    ? Text("it may be version 1.4 already, which an upgrade would garble.")
                    : Text("make sure that it is one before you upgrade it."));
    Refuse(Obstacle::kSize, size, {}, ExitStatus::kFailure);
  }
  const UpgradeLimits limits = files_.CheckUpgradeLimits(kOldFileNumber, LimitsAsked::kEvery);
  if (limits.data_file_frozen) {
    Refuse(Obstacle::kFrozen,
           TextBuilder()
               .AppendName(data_file_name_)
               .Append(" is immutable or append-only (chattr): it cannot be renamed."),
           {}, ExitStatus::kFailure);
  }
  if (limits.folder_frozen) {
    Refuse(Obstacle::kFrozen,
           "This folder is immutable or append-only (chattr): no file in it can be renamed.", {},
           ExitStatus::kFailure);
  } else {
    files_.CheckFolderWritable();
    if (error_code_.Value() == kDosSharingViolation) {
      Refuse(Obstacle::kInUse,
             "Another program holds this folder open without sharing it for changes; close that "
             "program, then run the upgrade again.",
             {}, ExitStatus::kFailure);
    } else if (Failed()) {
      Refuse(Obstacle::kFolderRights,
             "This user may not create, rename and remove files in this folder.", {},
             ExitStatus::kFailure);
    }
  }
  if (limits.no_free_entry) {
    Refuse(Obstacle::kNoEntry,
           TextBuilder()
               .Append("The file system of this folder has no room for another file (no free ")
               .Append("inode) for the new ")
               .Append(data_file_)
               .Append("."),
           {}, ExitStatus::kFailure);
  }
  if (limits.data_file_mounted)
    Refuse(Obstacle::kMounted, MountedApart(), {}, ExitStatus::kFailure);
  if (limits.too_few_descriptors)
    Refuse(Obstacle::kDescriptors, TooFewDescriptors(), {}, ExitStatus::kFailure);
  if (limits.file_size_limit < kChpRecordV14Size) {
    Refuse(Obstacle::kFileSizeLimit, FileSizeLimited(), {}, ExitStatus::kFailure);
  }
  if (limits.root_directory_full) {
    Refuse(Obstacle::kNoEntry,
           TextBuilder()
               .Append("The root directory of this drive has no free entry for the new ")
               .Append(data_file_)
               .Append(": move a file out of it, then run the upgrade again."),
           {}, ExitStatus::kFailure);
  }
  if (limits.volume_label_is_backup_name) {
    Refuse(Obstacle::kInTheWay,
           TextBuilder()
               .Append("The volume label of this drive is named ")
               .Append(backup_)
               .Append(", and DOS may refuse the backup that name: change the label (LABEL), then ")
               .Append("run the upgrade again."),
           {}, ExitStatus::kFailure);
  }
  const SpaceLeft space = files_.FreeSpace();
  const std::uint64_t needed = RoomForNewFileAndLog(space.allocation_unit);
  if (!Failed() && space.bytes < needed) {
    TextBuilder reason;
    reason.Append("Too little free space in this folder: ");
    reason.AppendNumber(Shown(space.bytes)).Append(" bytes free, where the new ");
    reason.Append(data_file_).Append(" and a log beside it need ");
    reason.AppendNumber(Shown(needed)).Append(".");
    Refuse(Obstacle::kNoSpace, reason, {}, ExitStatus::kFailure);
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
  constexpr Text kChecked = "the file that was checked";
  TextBuilder changed;
  if (!StillNames(kOldFileNumber, backup_, kChecked, changed)) return Abort(changed);

  files_.CreateRecordFile(data_file_, kNewFileNumber, kChpRecordV14Size, kOldFileNumber);
  // A failed create may leave a file that it could not remove; it is then open, and the undo
  // takes it back.
  created_ = files_.IsOpen(kNewFileNumber);
  if (Failed()) return Abort(DescribeFailure("create", data_file_));

  // The backup's length is known before it is read: a read that delivers less than the file
  // holds (a file system that ends a read early) is a failure, not a short file. A file that
  // is shorter than a record converts as far as it goes; the rest of the image stays zero.
  const std::uint32_t length = files_.FileLength(kOldFileNumber);
  if (Failed()) return Abort(DescribeFailure("read", backup_));
  const std::size_t arrived =
      files_.ReadRecord(kOldFileNumber, kOnlyRecord, old_record_, kChpRecordV12Size);
  if (!ReadWhole(arrived, length, kChpRecordV12Size)) {
    return Abort(DescribeFailure("read", backup_));
  }

  console_.PrintLine(TextBuilder().Append("Updating ").Append(data_file_).Append(" v1.2 to v1.4"));
  console_.PrintLine("");
  new_record_ = ConvertRecord(old_record_, conversion_day_);
  files_.WriteRecord(kNewFileNumber, kOnlyRecord, new_record_, kChpRecordV14Size);
  if (Failed()) return Abort(DescribeFailure("write", data_file_));

  // Another program may have changed the folder meanwhile (a person who took a stopped or slow
  // upgrade for an interrupted one, and did what a check said of that): the closing line is
  // said only of a folder that holds what this run made. The files must be open to be told
  // apart from others, so this is the last look before the close.
  if (!StillNames(kOldFileNumber, backup_, kChecked, changed) ||
      !StillNames(kNewFileNumber, data_file_, "the file that this upgrade wrote", changed)) {
    return Abort(changed);
  }

  // The close commits the new record and the folder's entries to stable storage.
  files_.CloseFiles(kBothFiles);
  if (Failed()) {
    return Abort(
        DescribeFailure("close", files_.IsOpen(kNewFileNumber) ? Text(data_file_) : Text(backup_)));
  }
  console_.PrintLine("File conversion complete...");
  return ExitStatus::kSuccess;
}

bool UpgradeRun::StillNames(std::int16_t file_number, Text name, Text what_it_was,
                            TextBuilder& why) {
  if (files_.IsSameFile(file_number, name)) return true;
  // A look that failed has shown nothing of another program.
  why = Failed() ? DescribeFailure("check", name)
                 : TextBuilder()
                       .Append(name)
                       .Append(" is not ")
                       .Append(what_it_was)
                       .Append(": another program changed the folder during the upgrade.");
  return false;
}

TextBuilder UpgradeRun::DescribeFailure(Text action, Text file_name) {
  return FailureText(action, file_name, error_code_.Value(), files_.DescribeError(), LineRoom());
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
    case DataPlace::kTakenAwayBesideNewFile: {
      const bool new_file_left = place == DataPlace::kTakenAwayBesideNewFile;
      if (new_file_left) console_.PrintLine(undo_failure);
      console_.PrintLine(TextBuilder()
                             .Append("Another program replaced or moved ")
                             .Append(backup_)
                             .Append(" during the upgrade; it was not renamed back."));
      TextBuilder gone;
      gone.Append("Your version 1.2 data is no longer in this folder under ").Append(backup_);
      if (!new_file_left) {
        console_.PrintLine(
            gone.Append(": restore ").Append(data_file_name_).Append(" from a copy."));
        break;
      }
      console_.PrintLine(
          gone.Append("; ").Append(data_file_).Append(" is an unfinished new file."));
      console_.PrintLine(TextBuilder()
                             .Append("Delete ")
                             .Append(data_file_)
                             .Append(", then restore ")
                             .Append(data_file_name_)
                             .Append(" from a copy."));
      break;
    }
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

// Takes back what this run did, newest first, and finds out where that leaves the data.
DataPlace UpgradeRun::Undo(TextBuilder& undo_failure) {
  // Only the very file this run renamed goes back under the data file's name, and only the very
  // file it created is removed, never one that another program put in their place. Where that
  // cannot be told (a look that fails, a handle that went with a failed close), the rename
  // back, which never replaces a file, decides, and the file this run made is removed.
  bool backup_is_ours = true;
  bool data_file_in_place = false;
  if (renamed_) {
    backup_is_ours = files_.IsSameFile(kOldFileNumber, backup_) || Failed();
    // A rename that the system reported done but that did not happen (DOS's "Ignore" answer to
    // a critical error), or another program that put the file back under its name.
    data_file_in_place = files_.IsSameFile(kOldFileNumber, data_file_name_);
  }
  const bool new_file_is_ours =
      created_ && (files_.IsSameFile(kNewFileNumber, data_file_) || Failed());
  // Every pass frees at least one slot, even when a close fails.
  while (files_.IsOpen(kOldFileNumber) || files_.IsOpen(kNewFileNumber)) files_.CloseFiles({});
  if (new_file_is_ours) {
    files_.RemoveFile(data_file_);
    if (Failed()) {
      undo_failure = DescribeFailure("remove the unfinished", data_file_);
      return backup_is_ours ? DataPlace::kBackupBesideNewFile : DataPlace::kTakenAwayBesideNewFile;
    }
  }
  if (!renamed_ || data_file_in_place) return DataPlace::kDataFile;
  if (!backup_is_ours) return DataPlace::kTakenAway;
  files_.RenameFile(backup_, data_file_name_);
  if (Failed()) {
    undo_failure = DescribeFailure(
        TextBuilder().Append("rename ").Append(backup_).Append(" back to"), data_file_name_);
    return DataPlace::kBackup;
  }
  return DataPlace::kDataFile;
}

}  // namespace

ExitStatus RunUpgrade(const RunOptions& options, const ErrorCode& error_code, RecordFiles& files,
                      Console& console, Clock& clock) {
  UpgradeRun run(options, error_code, files, console, clock);
  return run.Run();
}

}  // namespace quorvane
