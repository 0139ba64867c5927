// The one door to the operating system: what the record files, the console and the clock need
// of the machine, in place of the DOS and PC BIOS services the utility was first written for.
//
// Exactly one implementation is linked into a build, the folder beside this file that the
// build chooses (linux/, windows/, dos/); tests hand the services a double of it. Every file
// call reports its outcome as a HostError whose code is in DOS numbering, so the services
// above read the same numbers on every host.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quorvane {

// The outcome of a host call. `code` is 0 on success, otherwise a DOS error number:
// 2 file not found, 3 path not found, 4 too many open files, 5 access denied (also an existing
// target of a rename or of an exclusive create), 17 not the same device, 18 no more files,
// 31 any other failure, 32 sharing violation (the file is in use by another process), 61 the
// disk is full (no room for a new entry or its bytes, a quota reached). `cause`
// is the host's own error number behind it (errno on Linux, GetLastError() on Windows), 0 when
// there is none; DescribeError() turns it into words. A transfer that stopped short for a
// reason (a full disk) reports code 0 with that cause.
//
// How each host maps its errors onto these numbers (each host's error file, errno_error.h,
// win32_error.h, dos_errors.h, makes every HostError it returns, and lists there the calls
// whose meaning overrides the mapping: a missing folder is 3, a search that found nothing 18):
//   Linux    ENOENT 2; ENOTDIR 3; EMFILE, ENFILE 4; EACCES, EPERM, EROFS, EISDIR and EEXIST
//            (an existing target of a rename or of an exclusive create) 5; EXDEV 17; every
//            other errno 31, but ENOSPC and EDQUOT 61. ENOSPC, EDQUOT and EFBIG in a write
//            are a short write.
//   Windows  numbers below 100 are DOS's own and pass through (2, 3, 4, 5, 12, 17, 32, ...);
//            ERROR_ALREADY_EXISTS and ERROR_FILE_EXISTS 5; ERROR_DIRECTORY (a file where a
//            folder was named) 3; ERROR_NO_MORE_FILES 18; ERROR_HANDLE_DISK_FULL and
//            ERROR_DISK_FULL 61; every other number 31.
//            ERROR_DISK_FULL and ERROR_HANDLE_DISK_FULL in a write are a short write.
struct HostError {
  std::uint16_t code = 0;
  int cause = 0;

  explicit operator bool() const { return code != 0; }
};

inline constexpr std::uint16_t kDosFileNotFound = 2;
inline constexpr std::uint16_t kDosPathNotFound = 3;
inline constexpr std::uint16_t kDosTooManyOpenFiles = 4;
inline constexpr std::uint16_t kDosAccessDenied = 5;
inline constexpr std::uint16_t kDosNotSameDevice = 17;
inline constexpr std::uint16_t kDosNoMoreFiles = 18;
inline constexpr std::uint16_t kDosGeneralFailure = 31;
inline constexpr std::uint16_t kDosSharingViolation = 32;
inline constexpr std::uint16_t kDosDiskFull = 61;

// A handle to an open file, chosen by the host; any value may be one.
using HostHandle = std::uint16_t;

enum class FileAccess : std::uint8_t { kRead, kWrite, kReadWrite };

enum class CreateMode : std::uint8_t {
  kNew,       // fails with 5 when the name exists, in any letter case
  kTruncate,  // an existing file is cut to length 0
};

// DOS sharing bits (bits 4 to 6 of an open's mode) that OpenFile gives a meaning on every host.
inline constexpr std::uint8_t kDosDenyAll = 0x10;

enum class StandardStream : std::uint8_t { kOutput, kError };

// The name of one directory entry, without drive or directory.
struct FoundName {
  std::array<char, 256> bytes{};
  std::uint16_t length = 0;

  // Takes `name`, cut to what the area holds, and ends it with a zero byte.
  void Assign(std::string_view name) {
    const std::size_t taken = std::min(name.size(), bytes.size() - 1);
    std::copy_n(name.data(), taken, bytes.begin());
    bytes[taken] = '\0';
    length = static_cast<std::uint16_t>(taken);
  }
  std::string_view View() const { return {bytes.data(), length}; }
};

// What a directory entry is; a symbolic link is what it points to, kOther when that is nothing.
enum class EntryKind : std::uint8_t { kFile, kDirectory, kOther };

// The entries of one folder that share a name but for letter case.
struct Spellings {
  static constexpr std::size_t kCapacity = 8;
  struct Entry {
    FoundName name;
    EntryKind kind = EntryKind::kOther;
    // A symbolic link, whatever it points to; `target` is where (a long one keeps its start and
    // end around "..."). Hosts without such links leave it false.
    bool link = false;
    FoundName target;
  };
  std::array<Entry, kCapacity> entries{};
  std::uint8_t held = 0;    // how many of `entries` are filled
  std::uint32_t total = 0;  // how many entries matched, also beyond the capacity

  // The entry added, or nullptr beyond the capacity.
  Entry* Add(std::string_view name, EntryKind kind) {
    ++total;
    if (held == kCapacity) return nullptr;
    Entry& entry = entries[held++];
    entry = {};
    entry.name.Assign(name);
    entry.kind = kind;
    return &entry;
  }
};

// How many names one survey of a folder answers: the data file's and the backup's.
inline constexpr std::size_t kMostSurveyedNames = 2;

// Who would have to run an upgrade for a new file to keep an old one's access.
enum class AccessObstacle : std::uint8_t {
  kNone,
  kOwner,  // the old file belongs to another user: only that user or root keeps it so
  kGroup,  // the old file's group is one this user is not in: a member of it or root
  // The old file's owner or group is one that this process's user namespace does not map (a
  // container's): no file made here can be given it. `id` is the one the file shows.
  kUnmappedOwner,
  kUnmappedGroup,
  // The folder's sticky bit lets only the file's owner, the folder's owner or root rename it.
  kStickyFolder,
};
struct AccessCheck {
  AccessObstacle obstacle = AccessObstacle::kNone;
  std::uint32_t id = 0;  // the user or group number that could not be kept
};

// What LockFolder is asked to do.
enum class LockRequest : std::uint8_t {
  kProbe,  // only finds out whether another process holds the lock; takes none, never waits
  kTake,   // takes the lock when no other process holds it, without waiting
  kWait,   // waits for the lock at most kFolderLockWaitSeconds
};
enum class LockState : std::uint8_t {
  kFree,     // a probe found no other holder
  kHeld,     // this process holds the lock, until it ends
  kBusy,     // another process holds it (still, after a wait); nothing is held
  kNotKept,  // the folder's file system refuses such locks; nothing is held
};
// How long an upgrade waits for another program to let go of its folder.
inline constexpr int kFolderLockWaitSeconds = 30;

// The obstacles CheckUpgradeLimits can see beforehand; each is false where the host cannot
// tell.
struct UpgradeLimits {
  bool data_file_frozen = false;     // immutable or append-only: it may not be renamed
  bool folder_frozen = false;        // immutable or append-only: no entry may be added or renamed
  bool no_free_entry = false;        // the file system has no room for one more file
  bool too_few_descriptors = false;  // this process may open no further file for the new one
  // A mount of its own (a file mounted over the folder's entry) or on another file system than
  // the folder: it cannot be renamed there.
  bool data_file_mounted = false;
  // The largest file, in bytes, that this process may write; the most there is without a limit.
  std::uint64_t file_size_limit = UINT64_MAX;
  // The folder is a root directory of fixed size (FAT12, FAT16) with no entry left for a file.
  bool root_directory_full = false;
  // The drive's volume label, an entry of the root directory, is named like the backup, which
  // MS-DOS then refuses to rename the data file to (FreeDOS does not).
  bool volume_label_is_backup_name = false;
};
// Which of them a call looks at: an upgrade asks only for those that it could not otherwise
// find out before it changes the folder (the process's limits on descriptors and file size, a
// data file mounted apart), and so makes no look of a check's for nothing.
enum class LimitsAsked : std::uint8_t { kEvery, kDescriptors };

// The room left for this user on a file system, and the unit it is handed out in: a file takes
// whole units (clusters, blocks), so even a small one takes at least one.
struct SpaceLeft {
  std::uint64_t bytes = 0;
  std::uint32_t allocation_unit = 0;  // bytes; 0 where the file system does not say
};

struct CalendarDate {
  std::int16_t month;
  std::int16_t day;
  std::int16_t year;
};

struct ClockTime {
  std::int16_t hour;
  std::int16_t minute;
  std::int16_t second;
};

class Host {
 public:
  virtual ~Host() = default;

  // Names are zero-terminated and relative to the current folder unless they say otherwise.
  // Letter case is ignored in the last component of a name: when it does not exist as
  // spelled, an entry that differs only in ASCII letter case stands for it.

  // Makes `folder` the current folder: 3 when it does not exist or is no folder.
  virtual HostError EnterFolder(const char* folder) = 0;
  // Notes the current folder for LeaveFolder; called once, before the first of several folders
  // is entered.
  virtual HostError RememberStartFolder() = 0;
  // Lets go of the folder entered last (its lock, and whatever the host learnt of it) and makes
  // the folder that RememberStartFolder noted current again, so that the next folder is found
  // as the command line named it.
  virtual HostError LeaveFolder() = 0;
  // The exclusive lock on the current folder that keeps two upgrades of it apart; once held, it
  // is held until the process ends. A probe takes no lock at all. `state` says what came of
  // the request; kNotKept comes with code 0 and the host's cause for the refusal, or cause 0
  // where the folder cannot be opened at all (the survey that follows reports that).
  virtual HostError LockFolder(LockRequest request, LockState& state) = 0;

  // In one pass over the current folder, every entry whose name equals one of `names` (at most
  // kMostSurveyedNames) but for ASCII letter case, whatever its kind: `spellings[i]` receives those
  // of `names[i]`. A folder that cannot be listed is a failure, never an empty answer. Later
  // renames and exclusive creates of these names may take their case-blind checks from this pass.
  virtual HostError SurveyFolder(std::span<const char* const> names,
                                 std::span<Spellings> spellings) = 0;

  // Starts a search for the regular files (a symbolic link counts as what it points to) whose
  // names match `pattern`; `?` and `*` in its last component match one and any characters.
  // The exact spelling, when it exists, is found first. Code 18 when nothing (more) matches,
  // 3 when the folder of `pattern` does not exist.
  virtual HostError FindFirstFile(const char* pattern, FoundName& found) = 0;
  // Continues the latest search.
  virtual HostError FindNextFile(FoundName& found) = 0;

  // Gives a file a new name and never replaces an existing file, not even in a race: an
  // existing `new_name` in any letter case fails with 5. On failure neither name changes.
  // Where a new name can reach the disk before the file's own data (Linux), a file that this
  // process holds open is synced first, so that a power cut at any moment leaves it whole under
  // one of the two names.
  virtual HostError RenameFile(const char* old_name, const char* new_name) = 0;
  // Removes a file; used only to take back a file that this process created.
  virtual HostError RemoveFile(const char* name) = 0;
  // Whether `name` is, right now, the very file open under `handle` (the same file system
  // object, not only the same contents); a missing name is not, nor a symbolic link. Where the
  // file system numbers its files itself and gives a file a new number when it gets a new name
  // (FUSE, SMB), the same owner, permission bits, size and bytes stand for the same object.
  virtual HostError IsSameFile(HostHandle handle, const char* name, bool& same) = 0;

  // Opens an existing regular file; anything else fails with 5, and the open never blocks.
  // `sharing` carries DOS sharing bits (bits 4 to 6). kDosDenyAll fails with 32 where the host
  // can tell that another process has the file open or locked, and still lets this process
  // rename the file; hosts without sharing modes give the other bits no effect.
  virtual HostError OpenFile(const char* name, FileAccess access, std::uint8_t sharing,
                             HostHandle& handle) = 0;
  // Whether a file that this process creates can be given the access of the file open under
  // `model`, and the model renamed to make room for it, by what this process may really do:
  // its owner and group (POSIX) as well as what CreateFile copies.
  virtual HostError CheckAccessCanBeKept(HostHandle model, AccessCheck& check) = 0;
  // Creates a file and opens it; never blocks. With `access_like` (a handle from OpenFile), the
  // new file is open to no one but this process's user until it has that file's access:
  // POSIX owner, group, permission bits, access ACL and extended attributes, Windows security
  // descriptor and read-only, hidden and system attributes. Where the access it ends with
  // differs from the model's, the new file is removed again and the call fails; where it
  // cannot be removed, the call fails all the same and the file stays open under `handle`, for
  // the caller to close and remove as a file it made (IsSameFile tells it so). The new file is
  // open to its owner for this whatever the process's file-creation mask.
  virtual HostError CreateFile(const char* name, CreateMode mode, FileAccess access,
                               const HostHandle* access_like, HostHandle& handle) = 0;
  // Closes a handle, which is released even when the close reports a failure; a handle that is
  // not open fails with no other effect. Like DOS, a close commits: a file written through the
  // handle is flushed to stable storage first, and the directory entry of a file created
  // through it is synced after. A file created with `access_like` and written to is first
  // given again what writes took from its access (POSIX set-ID bits and file capabilities) and
  // compared with its model, which must still be open; where they differ, the close fails.
  virtual HostError CloseFile(HostHandle handle) = 0;
  virtual HostError SeekFile(HostHandle handle, std::uint32_t position) = 0;
  virtual HostError FileLength(HostHandle handle, std::uint32_t& length) = 0;
  // Moves bytes until all have moved, the file ends (read) or the disk is full (write; code 0
  // with the cause), or an error comes; `transferred` tells how many moved in any case.
  virtual HostError ReadFile(HostHandle handle, std::span<std::byte> buffer,
                             std::size_t& transferred) = 0;
  virtual HostError WriteFile(HostHandle handle, std::span<const std::byte> bytes,
                              std::size_t& transferred) = 0;
  virtual HostHandle StandardHandle(StandardStream stream) = 0;
  // Whether a write failed with `cause` only because its reader went away (a closed pipe):
  // nobody is left to miss the bytes.
  virtual bool IsReaderGone(int cause) = 0;
  // How this host's own text files and tools end a line: what ends the lines that scripts and
  // people read (usage, version, findings, diagnostics). The transcripts end theirs with CR LF
  // on every host, as stored logs and their readers expect.
  virtual std::string_view InterfaceLineEnd() = 0;
  // The DOS major version this host stands in for; 3 or later accepts sharing requests.
  virtual int DosMajorVersion() = 0;
  // The host's own words for a cause; valid until the next call.
  virtual const char* DescribeError(int cause) = 0;
  // The name the program runs under, zero-terminated, where the host can tell it and a user may
  // have chosen it (a renamed copy of the Windows .exe); empty where the build's command name
  // stands.
  virtual std::string_view ProgramName() { return {}; }

  // The room free for this user on the current folder's file system: the blocks kept back for
  // the administrator count where this process may use them.
  virtual HostError FreeSpace(SpaceLeft& space) = 0;
  // What would stop an upgrade of the file open under `data_file` in the current folder that
  // only the rename, the create or the write would otherwise find out; those not `asked` for
  // stay false.
  virtual HostError CheckUpgradeLimits(HostHandle data_file, LimitsAsked asked,
                                       UpgradeLimits& limits) = 0;
  // Code 0 when this user may create, rename and remove entries in the current folder, else 5;
  // 32 where another program holds the folder so that no entry can be added (Windows sharing).
  virtual HostError CheckFolderWritable() = 0;

  // Today's local calendar date, from one reading of the clock, with the local time zone
  // loaded once and for all: later calls read no file and never wait. Where the zone is to
  // come from a file that cannot be read, or that is no time zone file (cause 0), the call
  // fails and `zone_file` names that file; a zone that needs no file never fails.
  virtual HostError Today(CalendarDate& today, FoundName& zone_file) = 0;
  // The local date and time of day now.
  virtual HostError LocalTime(CalendarDate& date, ClockTime& time) = 0;

  // A log that several processes add records to, on this machine and on others that share the
  // file. OpenLogFile opens `name` (relative to the current folder) for adding to its end, and
  // creates it, as any program's new file, where it does not exist. A record is added between
  // LockLog, which takes an exclusive lock of the whole file that every process adding to it
  // this way takes (and waits for it at most kFolderLockWaitSeconds; where the file system
  // keeps no such locks, the record is added without), and UnlockLog; AppendToLog adds bytes
  // at its end, a short write being code 0 with its cause, as WriteFile's.
  virtual HostError OpenLogFile(const char* name, HostHandle& handle) = 0;
  virtual HostError LockLog(HostHandle handle) = 0;
  virtual HostError AppendToLog(HostHandle handle, std::span<const std::byte> bytes) = 0;
  virtual void UnlockLog(HostHandle handle) = 0;

  // Blanks the screen the user sees in the colours of a PC text attribute (bits 0-3
  // foreground, 4-6 background, 7 blink) and puts the cursor at the top left. Never touches
  // standard output; does nothing where there is no such screen.
  virtual void ClearScreen(std::uint8_t text_attribute) = 0;

  // Between these two calls, requests to interrupt or end the process are held back, and what
  // is written to standard output is kept instead of written, so that no stuck reader can
  // stop the process in between. At the second call the kept bytes are written, in order,
  // then the held requests take effect as they would have, after the screen is put back; a
  // request that comes while the kept bytes wait on a stuck reader takes effect at once. The
  // second call returns how writing the kept bytes failed (a short write: code 0 with the
  // cause), so that they are not taken for written.
  virtual void HoldInterruptions() = 0;
  virtual HostError ReleaseInterruptions() = 0;

  // Puts the screen's own colours back if ClearScreen changed them; called before the end.
  virtual void RestoreScreen() = 0;
  // Called last before the process ends: where the screen was set up (ClearScreen, which only
  // an upgrade calls: a check, the usage, the version and a refused command line never wait),
  // the console window belongs to this process alone and closes with it (started from Explorer),
  // and a person can see it, lets go of the folder and of every file, then says so and waits
  // for a key.
  virtual void WaitBeforeOwnWindowCloses() = 0;
};

}  // namespace quorvane
