// Files and folders, as the record files ask for them: the DOS file services the utility was
// first written for, on the machine it runs on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "host/host_types.h"

namespace quorvane {

enum class FileAccess : std::uint8_t { kRead, kWrite, kReadWrite };

enum class CreateMode : std::uint8_t {
  kNew,       // fails with 5 when the name exists, in any letter case
  kTruncate,  // an existing file is cut to length 0; no upgrade creates a file so
};

// DOS sharing bits (bits 4 to 6 of an open's mode) that OpenFile gives a meaning on every host.
inline constexpr std::uint8_t kDosDenyAll = 0x10;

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

class FileSystem {
 public:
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
  // 3 when the folder of `pattern` does not exist. No upgrade searches so: it surveys.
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
  // The handle of a standard stream, which is written to as any file is: file number 255 of
  // the record files names standard error so.
  virtual HostHandle StandardHandle(StandardStream stream) = 0;
  // The DOS major version this host stands in for; 3 or later accepts sharing requests.
  virtual int DosMajorVersion() = 0;
  // The host's own words for a cause; valid until the next call.
  virtual const char* DescribeError(int cause) = 0;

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

 protected:
  ~FileSystem() = default;
};

}  // namespace quorvane
