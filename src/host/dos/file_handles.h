// Files through DOS handles (functions 3Ch to 43h, 56h, 57h, 5Bh, 68h), with what DOS itself
// does not keep for a handle: the name it is open under and how it was opened, so that the
// attributes of an open file can be read and a renamed backup can be told from another file.
// The program's handles are not DOS's numbers, which DOS gives the next file as soon as one is
// closed: a handle that was closed fails every call with 6. The numbers below every handle of
// the table (the standard streams) are DOS's own and pass through.
//
// A file's position is the table's: DOS's own moves with every read, write and look at the
// length, and is moved (function 42h) only before a read or a write that finds it elsewhere.
//
// Under SHARE and on network drives DOS refuses to rename or delete a file that is open, even
// for the program that has it open. So nothing here renames or removes a file while one of its
// handles is open on it: a rename closes those handles first and opens the file again, as it
// was opened, under the name it then has; a removal closes them for good.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "host/dos/folder_path.h"
#include "host/file_system.h"
#include "host/handle_table.h"

namespace quorvane::dos {

// Writes `bytes` through DOS's handle `number` until all are written or DOS fails; DOS writes
// fewer bytes than asked only when the disk is full, which is code 0 with its cause.
// `transferred` tells how many were written in any case.
HostError WriteThroughDos(std::uint16_t number, std::span<const std::byte> bytes,
                          std::size_t& transferred);

class FileHandles {
 public:
  // `dos_version` is 330 for DOS 3.30.
  explicit FileHandles(int dos_version) : dos_version_(dos_version) {}

  HostError Open(const DosPath& path, FileAccess access, std::uint8_t sharing, HostHandle& handle);
  // With `attributes_like`, the new file takes that open file's read-only, hidden and system
  // attributes when it is closed: DOS lets a read-only file be written only through a handle
  // it had before it became read-only.
  HostError Create(const DosPath& path, CreateMode mode, const HostHandle* attributes_like,
                   HostHandle& handle);
  HostError Close(HostHandle handle);
  HostError Seek(HostHandle handle, std::uint32_t position);
  HostError Length(HostHandle handle, std::uint32_t& length);
  HostError Read(HostHandle handle, std::span<std::byte> buffer, std::size_t& transferred);
  HostError Write(HostHandle handle, std::span<const std::byte> bytes, std::size_t& transferred);
  // A handle open under `old_path` stays open on the same file under its new name. Where that
  // file cannot be opened again (another program took it in between), the handle fails every
  // later call with the open's error, but for its close and IsSame; where the file opened again
  // is not the one that was closed (another size, date or time), IsSame says so.
  HostError Rename(const DosPath& old_path, const DosPath& new_path);
  // Handles open on the file are closed first, and fail every later call with 6.
  HostError Remove(const DosPath& path);
  HostError IsSame(HostHandle handle, const DosPath& path, bool& same);

 private:
  // What DOS shows of an open file, which a file opened again must show too.
  struct Stamp {
    std::uint32_t size = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    bool operator==(const Stamp&) const = default;
  };
  struct Opened {
    std::uint16_t number = 0;  // DOS's handle
    DosPath path{};
    DosPath former_path{};       // the name before the latest rename, empty before any
    std::uint8_t open_mode = 0;  // access and sharing, as function 3Dh takes them
    bool created = false;
    std::uint8_t attributes_at_close = 0;
    HostError lost;          // why the file could not be opened again after a rename
    bool replaced = false;   // the file opened again after a rename was another one
    bool reopening = false;  // closed for a rename, to be opened again after it
    Stamp stamp_at_close{};
    std::uint32_t position = 0;  // where the next read or write starts
    bool dos_elsewhere = false;  // DOS's position for the handle may not be `position`
  };
  // Takes the file DOS opened as `number` into the table; where it is full, DOS closes it again.
  HostError Remember(const Opened& opened, HostHandle& handle);
  // DOS's number for `handle`: 6 for a handle that is not open, the open's error for one that
  // was lost at a rename. `found`, where given, is the handle's entry in the table, nullptr for
  // a standard stream.
  HostError NumberOf(HostHandle handle, std::uint16_t& number, Opened** found = nullptr);
  // The length from the end's position, where DOS's position is left.
  static HostError LengthOf(std::uint16_t number, std::uint32_t& length);
  HostError StampOf(Opened& opened, Stamp& stamp);
  // NumberOf, with DOS's position for the handle moved to the table's.
  HostError NumberAtPosition(HostHandle handle, std::uint16_t& number, Opened*& opened);
  // Closes DOS's handle of every file open under `path`, each to be opened again.
  HostError CloseForRename(const DosPath& path);
  // Opens again, under `path`, each file that CloseForRename closed, and sees that it is the
  // same file.
  void OpenAgain(const DosPath& path);
  HostError Attributes(const DosPath& path, std::uint8_t& attributes);
  HostError SetAttributes(const DosPath& path, std::uint8_t attributes);

  int dos_version_;
  // DOS gives a process 20 handles unless it asks for more.
  HandleTable<Opened, 20> opened_;
};

}  // namespace quorvane::dos
