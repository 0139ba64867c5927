// Files through DOS handles (functions 3Ch to 43h, 56h, 5Bh, 68h), with what DOS itself does
// not keep for a handle: the name it is open under, so that the attributes of an open file can
// be read and a renamed backup can be told from another file. The program's handles are not
// DOS's numbers, which DOS gives the next file as soon as one is closed: a handle that was
// closed fails every call with 6. The numbers below every handle of the table (the standard
// streams) are DOS's own and pass through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "host/dos/folder_path.h"
#include "host/handle_table.h"
#include "host/host.h"

namespace quorvane::dos {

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
  HostError Rename(const DosPath& old_path, const DosPath& new_path);
  HostError Remove(const DosPath& path);
  HostError IsSame(HostHandle handle, const DosPath& path, bool& same);

 private:
  struct Opened {
    std::uint16_t number = 0;  // DOS's handle
    DosPath path{};
    bool created = false;
    std::uint8_t attributes_at_close = 0;
  };
  // Takes the file DOS opened as `number` into the table; where it is full, DOS closes it again.
  HostError Remember(const Opened& opened, HostHandle& handle);
  // DOS's number for `handle`; false for a handle that is not open.
  bool NumberOf(HostHandle handle, std::uint16_t& number);
  HostError Attributes(const DosPath& path, std::uint8_t& attributes);
  HostError SetAttributes(const DosPath& path, std::uint8_t attributes);

  int dos_version_;
  // DOS gives a process 20 handles unless it asks for more.
  HandleTable<Opened, 20> opened_;
};

}  // namespace quorvane::dos
