/*
 * Turns what a folder's run finds or fails at into lines for a person or a script, and gives each
 * refusal its exit status. The wording stands in tables of forms, indexed by the obstacle, the
 * failed step or the place where the data ended up. Render fills one line of a form from the facts
 * it is given, Say splits a form of several lines for a transcript, and Finding prints the single
 * line that a check gives. Compile-time checks keep the forms in step with Render. The free
 * functions at the end word the errors that concern the whole command, the log or standard output.
 */
#include "upgrade/run_words.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "upgrade/command_line.h"
#include "upgrade/upgrade_files.h"

namespace quorvane {
namespace {

// In the forms below:
//   %D the data file, QUORVANE.CHP          %B the backup, QUORVANE.OLD
//   %N the data file as spelled here        %O the backup as spelled here
//   %T a name that gives way so that the rest of the line fits whole
//   %S the spellings of the data file's name, a list that ends with "." or ", ..."
//   %1 %2 numbers       %C an error's code       %W its words
//   %P the command's name
// A form of several lines separates them with "\n".

struct ObstacleSaying {
  // Read only by the compile-time check, which compares it with the entry's position; at run time
  // Refuse goes by the position alone.
  Obstacle obstacle;
  // The kind of obstacle, which every "not ready: " line gives first: scripts count and sort by
  // it.
  Text word;
  // What Refuse returns for this obstacle, in a check and in an upgrade alike.
  ExitStatus status;
  // One line, without "\n": Refuse renders it in one go and, unlike Say, does not split it.
  Text line;
  // Printed through Say, so it may hold several lines; a check leaves it out, and an empty one
  // adds nothing.
  Text then;  // the lines that follow it in an upgrade
};

constexpr ExitStatus kFails = ExitStatus::kFailure;
// The two refusals that an upgrade ends with as a success: the first upgrade utility said only
// these, and ended every run with status 0.
constexpr ExitStatus kEndsWell = ExitStatus::kSuccess;

constexpr Text kAborted = "Program Aborted...";
constexpr Text kUnchangedAborted = "%D is unchanged.\nProgram Aborted...";

// The entries stand in the order of the Obstacle values, because Refuse uses the value as an
// index. An entry out of order stops the build, and so does one too few: the last place would then
// hold a zeroed entry whose obstacle does not match its position. An obstacle added to the enum
// needs its entry here and a larger array size.
constexpr std::array<ObstacleSaying, 41> kObstacleSayings = {{
    {Obstacle::kZoneUnreadable, "time-zone", kFails,
     "Could not read the local time zone file %T: error %C (%W).",
     "Set TZ to a time zone this system has, or to a rule such as UTC0, then run the upgrade "
     "again.\nNothing was changed.\nProgram Aborted..."},
    {Obstacle::kZoneNotAZoneFile, "time-zone", kFails,
     "The local time zone file %T is not a time zone file.",
     "Set TZ to a time zone this system has, or to a rule such as UTC0, then run the upgrade "
     "again.\nNothing was changed.\nProgram Aborted..."},
    {Obstacle::kFolderHeld, "held", kFails,
     "Another program holds this folder; an upgrade would wait for it, at most %1 seconds.", ""},
    {Obstacle::kFolderStillHeld, "held", kFails,
     "Another program still holds this folder after %1 seconds.",
     "If this upgrade was started under a lock on this folder (flock), lock another file "
     "instead; otherwise let that program end, then run the upgrade again.\nNothing was "
     "changed.\nProgram Aborted..."},
    {Obstacle::kLockFailed, "error", kFails, "Could not lock %T: error %C (%W).", kAborted},
    {Obstacle::kSurveyFailed, "error", kFails, "Could not look for %D in %T: error %C (%W).",
     kAborted},
    {Obstacle::kSpellings, "spellings", kFails,
     "More than one entry here is named %D but for letter case: %S",
     "Keep only the data file under one of these names, then run the upgrade again.\nProgram "
     "Aborted..."},
    {Obstacle::kDataFileLinkTo, "link", kFails, "%N is a symbolic link to %T.",
     "Run the upgrade in the folder that holds the data file itself.\nProgram Aborted..."},
    {Obstacle::kDataFileLink, "link", kFails, "%N is a symbolic link.",
     "Run the upgrade in the folder that holds the data file itself.\nProgram Aborted..."},
    {Obstacle::kBackupWithoutDataFile, "interrupted", kFails,
     "%D file not found, but %O is there, as an interrupted upgrade leaves it: rename it to %D, "
     "then run the upgrade again.",
     ""},
    {Obstacle::kNoDataFile, "no-data-file", kEndsWell, "%D file not found.", kAborted},
    {Obstacle::kBackupLinkTo, "link", kFails, "%O is a symbolic link to %T.",
     "Remove or Rename the link and try again...\nProgram Aborted..."},
    {Obstacle::kBackupLink, "link", kFails, "%O is a symbolic link.",
     "Remove or Rename the link and try again...\nProgram Aborted..."},
    {Obstacle::kBackupPresent, "stale-backup", kEndsWell, "%B already exists.",
     "\nRemove or Rename file and try again...\nProgram Aborting..."},
    {Obstacle::kBackupSpellings, "spellings", kFails,
     "%B already exists, in more than one letter case.", ""},
    {Obstacle::kOpenFailed, "error", kFails, "Could not open %T: error %C (%W).",
     kUnchangedAborted},
    {Obstacle::kReadFailed, "error", kFails, "Could not read %T: error %C (%W).", ""},
    {Obstacle::kUnfinishedBesideBackup, "interrupted", kFails,
     "%N is an unfinished new file beside %O, as an interrupted upgrade leaves them: delete it, "
     "rename %O to %D, then run the upgrade again.",
     ""},
    {Obstacle::kStaleBackup, "stale-backup", kFails,
     "%O already exists, a stale backup beside a version 1.2 %N (1380 bytes) that is not its "
     "upgrade: move %O away, then run the upgrade again.",
     ""},
    {Obstacle::kOtherBackup, "other-backup", kFails,
     "%O already exists, and %N (%1 bytes) is not its upgrade: keep both until you know which "
     "one holds your data.",
     ""},
    {Obstacle::kBackupInTheWay, "in-the-way", kFails,
     "A directory or other entry named %B is in the way.", ""},
    {Obstacle::kDataFileInUse, "in-use", kFails, "%D is in use by another program.",
     "Close Quorvane and try again.\nProgram Aborted..."},
    {Obstacle::kAccessUnread, "error", kFails,
     "Could not read the access rights of %T: error %C (%W).", kUnchangedAborted},
    {Obstacle::kOwnerNotKept, "access", kFails,
     "%D belongs to user %1, and this user cannot give the new file that owner.",
     "Run the upgrade as that user or as root, so that the new file keeps the same access.\n%D "
     "is unchanged.\nProgram Aborted..."},
    {Obstacle::kGroupNotKept, "access", kFails,
     "%D belongs to group %1, which this user is not a member of.",
     "Run the upgrade as a member of that group or as root, so that the new file keeps the same "
     "access.\n%D is unchanged.\nProgram Aborted..."},
    {Obstacle::kOwnerUnmapped, "access", kFails,
     "%D belongs to user %1, which stands for one that this user namespace does not map: no "
     "file made here can be given it.",
     "Run the upgrade outside this container or user namespace, so that the new file keeps the "
     "same access.\n%D is unchanged.\nProgram Aborted..."},
    {Obstacle::kGroupUnmapped, "access", kFails,
     "%D belongs to group %1, which stands for one that this user namespace does not map: no "
     "file made here can be given it.",
     "Run the upgrade outside this container or user namespace, so that the new file keeps the "
     "same access.\n%D is unchanged.\nProgram Aborted..."},
    {Obstacle::kStickyFolder, "access", kFails,
     "%D belongs to user %1, and in this folder, which has the sticky bit, only that user, the "
     "folder's owner or root may rename it.",
     "Run the upgrade as that user or as root, so that the new file keeps the same access.\n%D "
     "is unchanged.\nProgram Aborted..."},
    {Obstacle::kMounted, "mounted", kFails,
     "%N is mounted here from elsewhere (a bind mount, as docker run -v makes): it cannot be "
     "renamed.",
     "Run the upgrade where the data file itself is.\n%D is unchanged.\nProgram Aborted..."},
    {Obstacle::kDescriptors, "descriptors", kFails,
     "This process may not open another file for the new %D (the open-file limit, ulimit -n, is "
     "reached).",
     kUnchangedAborted},
    {Obstacle::kFileSizeLimit, "file-size-limit", kFails,
     "This process may not write a file as large as the new %D (the file-size limit, ulimit -f, "
     "is below 1382 bytes).",
     kUnchangedAborted},
    {Obstacle::kVersion14Size, "size", kFails,
     "%N is %1 bytes long, not the 1380 bytes of a version 1.2 data file: it may be version 1.4 "
     "already, which an upgrade would garble.",
     ""},
    {Obstacle::kOtherSize, "size", kFails,
     "%N is %1 bytes long, not the 1380 bytes of a version 1.2 data file: make sure that it is "
     "one before you upgrade it.",
     ""},
    {Obstacle::kDataFileFrozen, "frozen", kFails,
     "%N is immutable or append-only (chattr): it cannot be renamed.", ""},
    {Obstacle::kFolderFrozen, "frozen", kFails,
     "This folder is immutable or append-only (chattr): no file in it can be renamed.", ""},
    {Obstacle::kFolderInUse, "in-use", kFails,
     "Another program holds this folder open without sharing it for changes; close that "
     "program, then run the upgrade again.",
     ""},
    {Obstacle::kFolderRights, "folder-rights", kFails,
     "This user may not create, rename and remove files in this folder.", ""},
    {Obstacle::kNoInode, "no-entry", kFails,
     "The file system of this folder has no room for another file (no free inode) for the new "
     "%D.",
     ""},
    {Obstacle::kRootDirectoryFull, "no-entry", kFails,
     "The root directory of this drive has no free entry for the new %D: move a file out of it, "
     "then run the upgrade again.",
     ""},
    {Obstacle::kVolumeLabel, "in-the-way", kFails,
     "The volume label of this drive is named %B, and DOS may refuse the backup that name: "
     "change the label (LABEL), then run the upgrade again.",
     ""},
    {Obstacle::kNoSpace, "no-space", kFails,
     "Too little free space in this folder: %1 bytes free, where the new %D and a log beside it "
     "need %2.",
     ""},
}};

// Where several steps fail alike, the form names the file (%T) that the failure gives.
constexpr std::array<Text, 10> kMissteps = {
    "Could not rename %N to %T: error %C (%W).",
    "%B is not the file that was checked: another program changed the folder during the "
    "upgrade.",
    "%D is not the file that this upgrade wrote: another program changed the folder during the "
    "upgrade.",
    "Could not check %T: error %C (%W).",
    "Could not create %T: error %C (%W).",
    "Could not read %T: error %C (%W).",
    "Could not write %T: error %C (%W).",
    "Could not close %T: error %C (%W).",
    "Could not remove the unfinished %T: error %C (%W).",
    "Could not rename %B back to %T: error %C (%W).",
};

// The end of a failed upgrade's transcript, by where the data is: %N is the data file as it was
// spelled.
constexpr std::array<Text, 5> kDataPlaces = {
    "%D is unchanged.\nProgram Aborted...",
    "Your version 1.2 data is in %B.\nRename %B to %N, then run the upgrade again.\nProgram "
    "Aborted...",
    "Your version 1.2 data is in %B; %D is an unfinished new file.\nDelete %D, rename %B to %N, "
    "then run the upgrade again.\nProgram Aborted...",
    "Another program replaced or moved %B during the upgrade; it was not renamed back.\nYour "
    "version 1.2 data is no longer in this folder under %B: restore %N from a copy.\nProgram "
    "Aborted...",
    "Another program replaced or moved %B during the upgrade; it was not renamed back.\nYour "
    "version 1.2 data is no longer in this folder under %B; %D is an unfinished new file.\n"
    "Delete %D, then restore %N from a copy.\nProgram Aborted...",
};

// The "\n" at its end makes Say print an empty line after the banner.
constexpr Text kBanner =
    "Quorvane v1.2 to 1.4 update utility. Copyright (c) the Quorvane developers.\n";
// LineRoom counts the length of this prefix, so a longer one leaves the sentences of a check less
// room.
constexpr Text kNotReady = "not ready: ";

// A check's line of an obstacle gives its word before the sentence, so the sentence has that
// much less room.
constexpr std::size_t kLongestWord = 15;

// Every % of a form stands for something that Render knows.
constexpr bool IsWellMade(Text form) {
  constexpr std::string_view kStandIns = "DBNOTS12CWP";
  for (std::size_t at = 0; at < form.Length(); ++at) {
    if (form.Bytes()[at] != '%') continue;
    if (++at == form.Length() || kStandIns.find(form.Bytes()[at]) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// Checks the tables while compiling, so that Refuse and Render need no checks of their own at run
// time. Forms written directly in a call, such as those of Ready, Done and LockNotKept, are not
// covered and have to be kept right by hand.
constexpr bool EachSayingInItsPlaceAndWellMade() {
  for (std::size_t i = 0; i < kObstacleSayings.size(); ++i) {
    const ObstacleSaying& saying = kObstacleSayings[i];
    if (static_cast<std::size_t>(saying.obstacle) != i) return false;
    // LineRoom sets aside kLongestWord characters whatever the word is; a longer word would take
    // room that the sentence counts on. "file-size-limit" uses all 15.
    if (saying.word.Length() > kLongestWord) return false;
    if (!IsWellMade(saying.line) || !IsWellMade(saying.then)) return false;
  }
  return std::all_of(kMissteps.begin(), kMissteps.end(), IsWellMade) &&
         std::all_of(kDataPlaces.begin(), kDataPlaces.end(), IsWellMade);
}
static_assert(EachSayingInItsPlaceAndWellMade());

// Lists the spellings that were kept, which may be fewer than were found. With three held of five
// found the list reads "a, b, c, ..."; with two held of two it reads "a, b.".
void AppendSpellings(const Spellings& spellings, TextBuilder& line) {
  for (std::size_t i = 0; i < spellings.held; ++i) {
    if (i > 0) line.Append(", ");
    const FoundName& name = spellings.entries[i].name;
    line.AppendName(Text(name.bytes.data(), name.length));
  }
  // The list brings its own ending, which is why the form that uses %S has no full stop after it.
  line.Append(spellings.total > spellings.held ? Text(", ...") : Text("."));
}

}  // namespace

// The room for an obstacle's sentence. A check puts "not ready: " (11 characters), the word (at
// most 15) and ": " (2) before it, so 28 characters are taken off the capacity; an upgrade prints
// the sentence alone and has the whole line. The folder's label is not counted here, as Finding
// hands it to the console separately.
std::size_t RunWords::LineRoom() const {
  return TextBuilder::kCapacity - (Checking() ? kNotReady.Length() + kLongestWord + 2 : 0u);
}

void RunWords::Render(Text form, const Facts& facts, std::size_t most, TextBuilder& line) {
  const char* const bytes = form.Bytes();
  std::uint16_t at = 0;
  while (at < form.Length()) {
    std::uint16_t end = at;
    while (end < form.Length() && bytes[end] != '%') ++end;
    line.Append(Text(bytes + at, static_cast<std::uint16_t>(end - at)));
    // Ends the work both when no '%' is left and when a '%' has nothing after it, so the read of
    // the next character stays inside the form.
    if (end + 1 >= form.Length()) return;
    at = static_cast<std::uint16_t>(end + 2);
    switch (bytes[end + 1]) {
      case 'D':
        line.Append(kDataFile);
        break;
      case 'B':
        line.Append(kBackup);
        break;
      case 'N':
        line.AppendName(facts.name);
        break;
      case 'O':
        line.AppendName(facts.other);
        break;
      case 'S':
        // The pointer is followed without a look at it: whoever refuses with a form that has %S
        // must give the spellings.
        AppendSpellings(*facts.spellings, line);
        break;
      case '1':
        line.AppendNumber(facts.number);
        break;
      case '2':
        line.AppendNumber(facts.second);
        break;
      case 'C':
        line.AppendNumber(facts.error.code);
        break;
      case 'W':
        line.Append(files_.DescribeError(facts.error));
        break;
      case 'P':
        line.Append(kProgramName);
        break;
      // The name can be cut to fit only once the length of what follows is known, so the rest of
      // the form is rendered first, into a builder of its own. The error's code and words thus
      // stay in the line, and the name gives way.
      case 'T': {
        TextBuilder rest;
        Render(Text(bytes + at, static_cast<std::uint16_t>(form.Length() - at)), facts,
               TextBuilder::kCapacity, rest);
        line.AppendNameThen(facts.shortened, rest, most);
        // The nested call has dealt with everything after the name; going on in the loop would
        // print it twice.
        return;
      }
    }
  }
}

// Prints each line of a form on its own, at the full width of a line. Empty text prints nothing,
// but a "\n" at the start or end of a form makes an empty line there: "Renaming %D to %B\n" gives
// the sentence and then an empty line.
void RunWords::Say(Text lines, const Facts& facts) {
  if (lines.Empty()) return;
  const char* start = lines.Bytes();
  const char* const end = start + lines.Length();
  for (;;) {
    const char* const line_end = std::find(start, end, '\n');
    TextBuilder line;
    Render(Text(start, static_cast<std::uint16_t>(line_end - start)), facts, TextBuilder::kCapacity,
           line);
    console_.PrintLine(line);
    // Tested after printing, so that the piece behind the last "\n" is printed too, even when it
    // is empty.
    if (line_end == end) return;
    start = line_end + 1;
  }
}

// Prints a check's line. Without a folder label the prefix and the text are joined here; with one,
// the console gets the three parts separately, since the label belongs between them, as in "ready:
// /srv/a: ...".
void RunWords::Finding(Text prefix, Text text) {
  if (options_.folder_label.Empty()) {
    console_.PrintInterfaceLine(TextBuilder().Append(prefix).Append(text));
  } else {
    console_.PrintFinding(prefix, options_.folder_label, text);
  }
}

void RunWords::StartTranscript() {
  // The colour goes with the clearing: a later folder's transcript changes neither, so the
  // transcripts before it stay on the screen.
  if (options_.clears_screen) {
    console_.SetColour(7, 0);
    console_.ClearScreen();
  }
  // One transcript of several: the line before it says whose it is.
  if (!options_.folder_label.Empty()) console_.PrintNameLine("folder: ", options_.folder_label);
  Say(kBanner);
}

void RunWords::Renaming() { Say("Renaming %D to %B\n"); }

// FolderChange::Make says this after the old record has been read whole and before the new one is
// written, so a failed read is reported without it.
void RunWords::Updating() { Say("Updating %D v1.2 to v1.4\n"); }

// Said only once both files are closed without an error, because it is the close that commits the
// new record.
void RunWords::Complete() { Say("File conversion complete..."); }

void RunWords::Waiting() { Say("Waiting for another program that holds this folder..."); }

// A warning, not a refusal: it gives no status and goes out as an error line, apart from the
// transcript.
void RunWords::LockNotKept(HostError refusal) {
  TextBuilder line;
  Render(
      "%P: this folder cannot be locked (%W); nothing keeps a second upgrade of it out "
      "meanwhile.",
      {.error = refusal}, TextBuilder::kCapacity, line);
  console_.PrintErrorLine(line);
}

// Words a refusal and returns the status it ends with. A check prints one line, such as "not
// ready: in-use: QUORVANE.CHP is in use by another program."; an upgrade prints the bare sentence
// and then the advice that follows it. The caller has to pass the status on, as nothing is stopped
// here.
ExitStatus RunWords::Refuse(Obstacle obstacle, const Facts& facts) {
  const ObstacleSaying& saying = kObstacleSayings[static_cast<std::size_t>(obstacle)];
  TextBuilder line;
  Render(saying.line, facts, LineRoom(), line);
  if (Checking()) {
    // The temporary builder lives until Finding returns, so the text taken from it holds for the
    // whole call.
    Finding(kNotReady, TextBuilder().Append(saying.word).Append(": ").Append(line));
  } else {
    console_.PrintLine(line);
    Say(saying.then, facts);
  }
  return saying.status;
}

void RunWords::Ready(const Facts& facts) {
  TextBuilder line;
  Render("%N would be upgraded to version 1.4.", facts, TextBuilder::kCapacity, line);
  Finding("ready: ", line);
}

// Needs both names in `facts`: the data file as spelled in `name`, the backup as spelled in
// `other`.
void RunWords::Done(const Facts& facts) {
  TextBuilder line;
  Render("%N is upgraded to version 1.4 already; %O keeps the version 1.2 data.", facts,
         TextBuilder::kCapacity, line);
  Finding("done: ", line);
}

// Ends a failed upgrade's transcript: what failed first, then what failed while undoing it, then
// where the data is now. It runs after the undo, since only the undo can tell the place.
void RunWords::Aborted(Text data_file_name, const Failure& failure, const Failure& undo_failure,
                       DataPlace place) {
  SayFailure(data_file_name, failure);
  // The undo fills this in only where a removal or a rename back failed. The first failure is
  // printed without such a test, because it may carry no error: a file replaced by another program
  // is found by a look that itself succeeded.
  if (undo_failure.error) SayFailure(data_file_name, undo_failure);
  // These forms use %D, %B and %N only, so the name is the one fact they need.
  Say(kDataPlaces[static_cast<std::size_t>(place)], {.name = data_file_name});
}

// The data file's name fills %N and the name that the failure carries fills %T. For a rename back
// that failed, the second is the data file's own spelling: "Could not rename QUORVANE.OLD back to
// quorvane.chp: error ...".
void RunWords::SayFailure(Text data_file_name, const Failure& failure) {
  TextBuilder line;
  Render(kMissteps[static_cast<std::size_t>(failure.step)],
         {.name = data_file_name, .shortened = failure.name, .error = failure.error}, LineRoom(),
         line);
  console_.PrintLine(line);
}

// The reason must leave room for the program's name and ": ", which are put before it here;
// callers that quote a name keep to kMostRejectionLength for that.
void SayRejected(Console& console, Text program, Text reason) {
  console.PrintErrorLine(TextBuilder().Append(program).Append(": ").Append(reason));
  console.PrintErrorLine(TextBuilder().Append("Try '").Append(program).Append(" --help'."));
}

// "cannot enter folder 'FOLDER': WORDS", as much of FOLDER as the line has room for.
void SayCannotEnter(Console& console, const char* folder, Text words) {
  // Built before the name is added, so that a long folder name is shortened and the system's words
  // after it are kept. It is held by value, as the temporary builder it comes from is gone after
  // this statement.
  const TextBuilder rest = TextBuilder().Append("': ").Append(words);
  TextBuilder reason;
  reason.Append("cannot enter folder '")
      .AppendNameThen(WordText(folder), rest, kMostRejectionLength);
  SayRejected(console, kProgramName, reason);
}

// Also said when the start folder could not be remembered, which happens before any folder is
// entered.
void SayCannotComeBack(Console& console, Text words) {
  SayRejected(console, kProgramName,
              TextBuilder().Append("cannot come back to the current folder: ").Append(words));
}

// Said before any folder is run: a log that cannot be opened ends the command as a command-line
// error.
void SayCannotOpenLog(Console& console, const char* log, Text words) {
  const TextBuilder rest = TextBuilder().Append("': ").Append(words);
  TextBuilder reason;
  reason.Append("cannot open the log '").AppendNameThen(WordText(log), rest, kMostRejectionLength);
  SayRejected(console, kProgramName, reason);
}

// Does not go through SayRejected: the command's words were fine and the folder has already been
// run, so pointing to --help would mislead. The caller notes the failure, and a call that would
// have ended with success ends with kOutputLost.
void SayNotLogged(Console& console, const char* log, Text words) {
  const TextBuilder rest = TextBuilder().Append("': ").Append(words);
  TextBuilder line;
  line.Append(kProgramName).Append(": could not add to the log '");
  // No limit is given, unlike in the rejections above: this builder already holds the program's
  // name, so nothing more is put before it.
  line.AppendNameThen(WordText(log), rest);
  console.PrintErrorLine(line);
}

// Has to be an error line, since standard output is what failed.
void SayOutputLost(Console& console, Text program, Text words) {
  console.PrintErrorLine(TextBuilder()
                             .Append(program)
                             .Append(": could not write the messages to standard output: ")
                             .Append(words));
}

}  // namespace quorvane
