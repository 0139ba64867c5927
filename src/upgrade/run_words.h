// Every sentence that a run says, in one place: what stands in the way of an upgrade, what an
// upgrade that failed undid and where that leaves the data, the lines of a transcript and of a
// check, and what the command says around the folders' runs.
//
// A run's sentences are forms, whole sentences in which %X stands for what only the run knows
// (Facts): the file names and the numbers a sentence needs, an error's code and words, and a
// name that gives way where the line would be too long. Texts that scripts read stay as they
// are in every later version: the status of a refusal, the first words of a check's lines, and
// the word for each kind of obstacle that follows "not ready: ".
#pragma once

#include <cstdint>

#include "host/host.h"
#include "services/console.h"
#include "services/record_files.h"
#include "services/text.h"
#include "upgrade/run_options.h"

namespace quorvane {

// What stands in the way of an upgrade, as the checks find it: each is one sentence, with the
// word for its kind and the status an upgrade that meets it ends with. An upgrade stops at the
// first it meets; a check says each one it finds.
enum class Obstacle : std::uint8_t {
  kZoneUnreadable,
  kZoneNotAZoneFile,
  kFolderHeld,       // a check's look: an upgrade would wait
  kFolderStillHeld,  // after an upgrade's wait
  kLockFailed,
  kSurveyFailed,
  kSpellings,
  kDataFileLinkTo,  // a link whose target could be read
  kDataFileLink,
  kBackupWithoutDataFile,
  kNoDataFile,
  kBackupLinkTo,
  kBackupLink,
  kBackupPresent,  // an upgrade's refusal of any backup
  kBackupSpellings,
  kOpenFailed,
  kReadFailed,
  kUnfinishedBesideBackup,
  kStaleBackup,
  kOtherBackup,
  kBackupInTheWay,
  kDataFileInUse,
  kAccessUnread,
  kOwnerNotKept,
  kGroupNotKept,
  kOwnerUnmapped,
  kGroupUnmapped,
  kStickyFolder,
  kMounted,
  kDescriptors,
  kFileSizeLimit,
  kVersion14Size,
  kOtherSize,
  kDataFileFrozen,
  kFolderFrozen,
  kFolderInUse,
  kFolderRights,
  kNoInode,
  kRootDirectoryFull,
  kVolumeLabel,
  kNoSpace,
};

// A step of the change of the folder, or of its undo, that failed.
enum class Misstep : std::uint8_t {
  kRename,
  kBackupReplaced,   // the backup is no longer the file that was checked
  kNewFileReplaced,  // the data file is no longer the file that the upgrade wrote
  kCheck,            // the look at whether it still is failed
  kCreate,
  kRead,
  kWrite,
  kClose,
  kRemove,  // the undo's removal of the new file
  kRenameBack,
};

// Where the version 1.2 data is after a failed upgrade has been undone as far as it could be.
enum class DataPlace : std::uint8_t {
  kDataFile,               // the folder is as it was before the run
  kBackup,                 // in the backup, with no data file beside it
  kBackupBesideNewFile,    // in the backup, with an unfinished new data file beside it
  kTakenAway,              // another program replaced or moved the backup: not in this folder
  kTakenAwayBesideNewFile  // as kTakenAway, with an unfinished new data file in the way
};

// What a sentence names besides its own words. The texts stay valid while the sentence is said.
struct Facts {
  Text name = {};       // %N: the data file as spelled in the folder (a link, maybe)
  Text other = {};      // %O: the backup as spelled in the folder (a link, maybe)
  Text shortened = {};  // %T: a name that gives way so that the rest of its line fits
  const Spellings* spellings = nullptr;  // %S: every spelling of the data file's name
  unsigned number = 0;                   // %1
  unsigned second = 0;                   // %2
  HostError error = {};                  // %C its code, %W its words
};

// A step that failed, with the file it names (%T) and what it returned.
struct Failure {
  Misstep step = Misstep::kRename;
  Text name = {};
  HostError error = {};
};

// What one folder's run says, on standard output: the transcript of an upgrade, or the lines
// of a check.
class RunWords {
 public:
  // `files` gives the words of the errors that the run's calls returned.
  RunWords(const RunOptions& options, Console& console, RecordFiles& files)
      : options_(options), console_(console), files_(files) {}
  RunWords(const RunWords&) = delete;
  RunWords& operator=(const RunWords&) = delete;

  // Sets up the screen where this run is the first, names the folder where several are run,
  // and shows the banner.
  void StartTranscript();
  void Renaming();
  void Updating();
  void Complete();
  void Waiting();
  // On standard error: the folder's lock is refused (`refusal`, a cause), and the upgrade goes
  // on without it.
  void LockNotKept(HostError refusal);

  // Says why the upgrade cannot go ahead: in an upgrade, the obstacle's line and the lines that
  // follow it; in a check, its line as one finding. Returns the status an upgrade ends with.
  ExitStatus Refuse(Obstacle obstacle, const Facts& facts);
  // A check's answer where nothing stands in the way (%N), or where the upgrade is made already
  // (%N beside %O).
  void Ready(const Facts& facts);
  void Done(const Facts& facts);
  // What failed, what of its undo failed (none where `undo_failure` holds no error), and where
  // that leaves the data once the data file was `data_file_name`.
  void Aborted(Text data_file_name, const Failure& failure, const Failure& undo_failure,
               DataPlace place);

 private:
  bool Checking() const { return options_.mode == RunMode::kCheck; }
  // How long a line of this run may be: a check puts its own words before each.
  std::size_t LineRoom() const;
  // Writes `form` into `line`, each %X as `facts` give it, shortening %T so that the line takes
  // at most `most` bytes.
  void Render(Text form, const Facts& facts, std::size_t most, TextBuilder& line);
  // Each line of `lines` (separated by "\n"; none where it is empty), as a line of a transcript.
  void Say(Text lines, const Facts& facts = {});
  // One line of a check's answer: `prefix`, the folder where several are checked, and `text`.
  void Finding(Text prefix, Text text);
  void SayFailure(Text data_file_name, const Failure& failure);

  const RunOptions& options_;
  Console& console_;
  RecordFiles& files_;
};

// What the command says around the folders' runs, on standard error. A refused command line:
// PROGRAM: REASON, then how to ask for the usage.
void SayRejected(Console& console, Text program, Text reason);
// A FOLDER that cannot be entered, said as a refused command line; `words` say why.
void SayCannotEnter(Console& console, const char* folder, Text words);
// The folder that several are run from cannot be noted to come back to.
void SayCannotComeBack(Console& console, Text words);
void SayCannotOpenLog(Console& console, const char* log, Text words);
// A folder's record could not be added to the log.
void SayNotLogged(Console& console, const char* log, Text words);
// Some of what the run wrote to standard output was lost.
void SayOutputLost(Console& console, Text program, Text words);

}  // namespace quorvane
