// Files read and written by fixed-length records under small file numbers.
//
// No operation stops its caller. Each one returns what became of it: code 0, or the code of its
// first failure (error_numbers.h): 1 request not possible, 6 bad or unopened file number, 55 file
// number already open, 61 short write, 62 short read, or the host's DOS error number with its
// cause (host.h). The one exception: a record transfer forgets a failed seek once the transfer
// itself succeeds. The same outcome is left in the ErrorCode that the files are given, until
// their next operation, for whoever looks after a call; the caller decides by what its call
// returned. Nothing is buffered: every transfer goes straight between the caller's bytes and the
// host, and no operation allocates memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "host/file_system.h"
#include "services/error_code.h"
#include "services/text.h"

namespace quorvane {

inline constexpr std::int16_t kFileNumberCount = 15;
// Names the host's standard error stream without being opened; no upgrade writes to it.
inline constexpr std::int16_t kStandardErrorFileNumber = 255;
// Names handed to the host are cut to this many characters.
inline constexpr std::size_t kMaxNameLength = 79;

// Mode numbers, in the low byte of an open's mode. The high byte carries an access request
// (bits 0-2: 1 read, 2 write, 3 read and write) and DOS sharing bits (bits 4-6). An upgrade opens
// files in mode 1 only (its new file comes from CreateRecordFile); modes 2, 4, 8 and 32, which
// no upgrade opens a file in, are the record files' all the same.
inline constexpr std::uint16_t kModeInput = 1;
inline constexpr std::uint16_t kModeOutput = 2;
inline constexpr std::uint16_t kModeRecord = 4;
inline constexpr std::uint16_t kModeAppend = 8;
inline constexpr std::uint16_t kModeBinary = 32;
inline constexpr std::uint16_t kAccessRequestRead = 0x0100;
// Sharing request: no other process may have the file open (DOS "deny read and write").
inline constexpr std::uint16_t kSharingDenyAll = std::uint16_t{kDosDenyAll} << 8;

struct FileSlot {
  bool in_use = false;
  HostHandle handle = 0;
  std::int16_t record_length = 0;

  bool InUse() const { return in_use; }
};

using FileTable = std::array<FileSlot, kFileNumberCount>;

class RecordFiles {
 public:
  RecordFiles(FileSystem& host, ErrorCode& error_code);
  RecordFiles(const RecordFiles&) = delete;
  RecordFiles& operator=(const RecordFiles&) = delete;

  // The name of the first regular file that matches `name`, or the empty text when there is
  // none; the empty name continues the latest search. Fails never: ErrorCode is 0 after it. The
  // result stays valid until the next FileExists. No upgrade asks it: SurveyFolder finds the data
  // file and the backup in every letter case in one pass.
  Text FileExists(Text name);

  // Every entry of the current folder named like one of `names` but for letter case, whatever
  // its kind, in one pass over the folder; a folder that cannot be listed is a failure.
  HostError SurveyFolder(std::span<const Text> names, std::span<Spellings> spellings);

  // Makes `folder` (zero-terminated, whole: a folder is no record file, whose name is cut) the
  // current folder.
  HostError EnterFolder(const char* folder);
  // Where several folders are run one after another: notes the current folder before the
  // first, and after each lets go of it and its lock and goes back to the one noted.
  HostError RememberStartFolder();
  HostError LeaveFolder();
  // Asks for the current folder's lock that keeps two upgrades of one folder apart (host.h):
  // held until the process ends once taken; `state` says what came of it. Where the file system
  // refuses such locks, the answer kNotKept comes with code 0 and the refusal's cause.
  HostError LockFolder(LockRequest request, LockState& state);

  // Never replaces an existing file; on failure neither file changes.
  HostError RenameFile(Text old_name, Text new_name);
  // Whether `name` is now the very file open under `file_number`; `same` is false also after a
  // failure.
  HostError IsSameFile(std::int16_t file_number, Text name, bool& same);

  // Opens `name` under `file_number` (1 to 15). Mode 4 (record access) creates a missing file
  // empty, opens for reading and writing unless the high byte asks otherwise, never truncates,
  // and takes `record_length` as the record size (-1 stands for 128, 0 is refused with 1).
  // Mode 1 reads only and creates nothing; mode 2 starts from an empty file; mode 8 positions
  // over any trailing 1Ah bytes at the end; modes 2, 8 and 32 count records in single bytes.
  HostError OpenRecordFile(Text name, std::int16_t file_number, std::int16_t record_length,
                           std::uint16_t mode);

  // Whether a file that this process creates can be given the access of the file open under
  // `file_number`; `check` says who could run the upgrade when it cannot.
  HostError CheckAccessCanBeKept(std::int16_t file_number, AccessCheck& check);

  // Like a mode 4 open, but only of a file that does not exist yet in any letter case (else
  // code 5): creates it empty, open to no one else until it has the access of the file open
  // under `access_like` (its owner, group, permissions and more, as the host keeps them).
  HostError CreateRecordFile(Text name, std::int16_t file_number, std::int16_t record_length,
                             std::int16_t access_like);

  // Reads `count` bytes of record `record_number` (1 is the first) into the first bytes of
  // `buffer`, which holds at least `count`; `arrived` says how many came. A file that ends
  // inside or before the record gives 62: the bytes that arrived lead the buffer and the rest
  // of it keeps its contents.
  HostError ReadRecord(std::int16_t file_number, std::int32_t record_number,
                       std::span<std::byte> buffer, std::uint16_t count, std::size_t& arrived);

  // The length in bytes of the file open under `file_number`; 0 after a failure.
  HostError FileLength(std::int16_t file_number, std::uint32_t& length);

  // Writes `count` bytes from `buffer` as record `record_number`, lengthening the file as
  // needed; 61 when fewer bytes could be written (a full disk).
  HostError WriteRecord(std::int16_t file_number, std::int32_t record_number,
                        std::span<const std::byte> buffer, std::uint16_t count);

  // Closes the listed numbers from the last to the first and stops at the first failure, which
  // leaves that number and those before it open. The empty list closes every open number from
  // 15 down; there each slot is freed before its handle is closed.
  HostError CloseFiles(std::span<const std::int16_t> file_numbers);

  // Removes a file by name.
  HostError RemoveFile(Text name);

  // The room free for this user where the current folder is.
  HostError FreeSpace(SpaceLeft& space);
  // Fails with 5 when this user may not create, rename and remove entries in the current
  // folder, 32 where another program holds the folder so that none can be added.
  HostError CheckFolderWritable();
  // What would stop an upgrade of the file open under `file_number` beforehand (host.h); none
  // after a failure.
  HostError CheckUpgradeLimits(std::int16_t file_number, LimitsAsked asked, UpgradeLimits& limits);

  // Whether an open can carry a sharing request: DOS 2 has no sharing modes, and there no other
  // process can have a file open.
  bool TakesSharingRequests();

  // Words for a failure that an operation returned: the host's own where the host failed.
  Text DescribeError(HostError error);

  // Whether `file_number` names a file that is open now.
  bool IsOpen(std::int16_t file_number) const;
  const FileTable& Table() const { return table_; }

 private:
  // Leaves `error` in ErrorCode and returns it.
  HostError Kept(HostError error);
  HostError LookupHandle(std::int16_t file_number, HostHandle& handle);
  HostError SeekRecord(HostHandle handle, std::int16_t file_number, std::int32_t record_number);
  template <typename Transfer>
  HostError TransferRecord(std::int16_t file_number, std::int32_t record_number,
                           std::uint16_t count, std::uint16_t short_code, std::size_t& transferred,
                           Transfer transfer);
  HostError ClaimSlot(std::int16_t file_number, FileSlot*& slot);
  HostError TakeRecordLength(std::int16_t requested, std::int16_t& length);
  HostError OpenOrCreate(const char* name, std::int16_t file_number, std::int16_t record_length,
                         std::uint16_t mode);
  HostError CreateLike(const char* name, std::int16_t file_number, std::int16_t record_length,
                       std::int16_t access_like);
  HostError CloseListed(std::span<const std::int16_t> file_numbers);
  HostError CloseAll();
  HostError PositionForAppend(HostHandle handle);

  FileSystem& host_;
  ErrorCode& error_code_;
  FileTable table_{};
  FoundName found_name_{};
};

}  // namespace quorvane
