#include "host/dos/file_handles.h"

#include "host/dos/directory_search.h"
#include "host/dos/dos_calls.h"
#include "host/dos/errors.h"
#include "host/letter_case.h"

namespace quorvane::dos {
namespace {

constexpr std::uint8_t kKeptAttributes = kReadOnlyAttribute | kHiddenAttribute | kSystemAttribute;
constexpr std::uint16_t kDeviceBit = 0x80;  // IOCTL device information: a device, not a file

bool SamePath(const DosPath& left, const DosPath& right) {
  return EqualIgnoringCase(left.data(), right.data());
}

HostError Failed(const Registers& registers) { return FromDos(registers.ax); }

// Whether an entry of any kind but a volume label has the name.
bool IsNameTaken(const DosPath& path) {
  DirectorySearch search;
  FoundEntry entry;
  return search.First(path.data(), kAnyEntryAttributes, entry) == 0;
}

}  // namespace

HostError WriteThroughDos(std::uint16_t number, std::span<const std::byte> bytes,
                          std::size_t& transferred) {
  transferred = 0;
  while (transferred < bytes.size()) {
    const std::size_t rest = bytes.size() - transferred;
    Registers write;
    write.ax = Function(0x40);
    write.bx = number;
    write.cx = static_cast<std::uint16_t>(rest < 0xFFF0 ? rest : 0xFFF0);
    write.dx = Near(bytes.data() + transferred);
    if (CallDos(write)) return Failed(write);
    transferred += write.ax;
    if (write.ax < write.cx) return NotAFailure(kHandleDiskFull);
  }
  return {};
}

HostError FileHandles::Remember(const Opened& opened, HostHandle& handle) {
  if (opened_.Add(opened, handle)) return {};
  Registers close;
  close.ax = Function(0x3E);
  close.bx = opened.number;
  CallDos(close);
  return TooManyOpenFiles();
}

HostError FileHandles::NumberOf(HostHandle handle, std::uint16_t& number, Opened** found) {
  if (found != nullptr) *found = nullptr;
  if (handle < (1u << HandleTable<Opened, 20>::kSlotBits)) {
    number = handle;
    return {};
  }
  Opened* opened = opened_.Find(handle);
  if (opened == nullptr) return NotOpen();
  if (opened->lost) return opened->lost;
  number = opened->number;
  if (found != nullptr) *found = opened;
  return {};
}

HostError FileHandles::LengthOf(std::uint16_t number, std::uint32_t& length) {
  Registers end;
  end.ax = Function(0x42, 2);
  end.bx = number;
  if (CallDos(end)) return Failed(end);
  length = (static_cast<std::uint32_t>(end.dx) << 16) | end.ax;
  return {};
}

HostError FileHandles::StampOf(Opened& opened, Stamp& stamp) {
  std::uint32_t size = 0;
  opened.dos_elsewhere = true;
  if (const HostError error = LengthOf(opened.number, size)) return error;
  Registers time;
  time.ax = Function(0x57, 0);
  time.bx = opened.number;
  if (CallDos(time)) return Failed(time);
  stamp = {size, time.cx, time.dx};
  return {};
}

HostError FileHandles::NumberAtPosition(HostHandle handle, std::uint16_t& number, Opened*& opened) {
  if (const HostError error = NumberOf(handle, number, &opened)) return error;
  if (opened == nullptr || !opened->dos_elsewhere) return {};
  Registers seek;
  seek.ax = Function(0x42, 0);
  seek.bx = number;
  seek.cx = static_cast<std::uint16_t>(opened->position >> 16);
  seek.dx = static_cast<std::uint16_t>(opened->position & 0xFFFF);
  if (CallDos(seek)) return Failed(seek);
  opened->dos_elsewhere = false;
  return {};
}

HostError FileHandles::CloseForRename(const DosPath& path) {
  HostError error;
  opened_.ForEach([&](Opened& opened) {
    if (error || opened.lost || !SamePath(opened.path, path)) return;
    error = StampOf(opened, opened.stamp_at_close);
    opened.reopening = !error;
  });
  if (error) {
    opened_.ForEach([](Opened& opened) { opened.reopening = false; });
    return error;
  }
  opened_.ForEach([](Opened& opened) {
    if (!opened.reopening) return;
    // A file that is only read loses nothing at a close; the open after the rename stands for
    // this handle from then on, whatever the close answered.
    Registers close;
    close.ax = Function(0x3E);
    close.bx = opened.number;
    CallDos(close);
  });
  return {};
}

void FileHandles::OpenAgain(const DosPath& path) {
  opened_.ForEach([&](Opened& opened) {
    if (!opened.reopening) return;
    opened.reopening = false;
    if (!SamePath(opened.path, path)) opened.former_path = opened.path;
    opened.path = path;
    Registers open;
    open.ax = Function(0x3D, opened.open_mode);
    open.dx = Near(path.data());
    if (CallDos(open)) {
      opened.lost = Failed(open);
      return;
    }
    opened.number = open.ax;
    // DOS opens it at the start; the handle keeps its position.
    opened.dos_elsewhere = true;
    // A file that this program created and wrote gets its time at the close, so it is known
    // by its name alone.
    Stamp stamp;
    opened.replaced =
        !opened.created && (StampOf(opened, stamp) || !(stamp == opened.stamp_at_close));
  });
}

HostError FileHandles::Attributes(const DosPath& path, std::uint8_t& attributes) {
  Registers get;
  get.ax = Function(0x43, 0x00);
  get.dx = Near(path.data());
  if (CallDos(get)) return Failed(get);
  attributes = Low(get.cx);
  return {};
}

HostError FileHandles::SetAttributes(const DosPath& path, std::uint8_t attributes) {
  Registers set;
  set.ax = Function(0x43, 0x01);
  set.cx = attributes;
  set.dx = Near(path.data());
  if (CallDos(set)) return Failed(set);
  return {};
}

HostError FileHandles::Open(const DosPath& path, FileAccess access, std::uint8_t sharing,
                            HostHandle& handle) {
  const auto mode = static_cast<std::uint8_t>(static_cast<std::uint8_t>(access) | sharing);
  Registers open;
  open.ax = Function(0x3D, mode);
  open.dx = Near(path.data());
  if (CallDos(open)) return Failed(open);
  // A name like CON or PRN opens a device wherever it is asked for.
  Registers information;
  information.ax = Function(0x44, 0x00);
  information.bx = open.ax;
  if (!CallDos(information) && (information.dx & kDeviceBit) != 0) {
    Registers close;
    close.ax = Function(0x3E);
    close.bx = open.ax;
    CallDos(close);
    return AccessDenied(0);
  }
  Opened opened;
  opened.number = open.ax;
  opened.path = path;
  opened.open_mode = mode;
  return Remember(opened, handle);
}

HostError FileHandles::Create(const DosPath& path, CreateMode mode,
                              const HostHandle* attributes_like, HostHandle& handle) {
  std::uint8_t attributes = kArchiveAttribute;
  if (attributes_like != nullptr) {
    const Opened* model = opened_.Find(*attributes_like);
    if (model == nullptr) return NotOpen();
    std::uint8_t model_attributes = 0;
    if (const HostError error = Attributes(model->path, model_attributes)) return error;
    attributes = static_cast<std::uint8_t>(attributes | (model_attributes & kKeptAttributes));
  }
  Registers create;
  create.cx = kArchiveAttribute;
  create.dx = Near(path.data());
  if (mode == CreateMode::kNew && dos_version_ >= 300) {
    create.ax = Function(0x5B);
  } else {
    if (mode == CreateMode::kNew) {
      // DOS 2 has no create-new; nothing else runs beside this program there, so a search
      // just before the create stands for it. Folders count as taken names.
      if (IsNameTaken(path)) return AccessDenied(kFileExists);
    }
    create.ax = Function(0x3C);
  }
  if (CallDos(create)) {
    // DOS answers a create-new onto a folder in more ways than one; a taken name is a taken name.
    if (mode == CreateMode::kNew && IsNameTaken(path)) return AccessDenied(create.ax);
    return Failed(create);
  }
  Opened created;
  created.number = create.ax;
  created.path = path;
  created.open_mode = static_cast<std::uint8_t>(FileAccess::kReadWrite);
  created.created = true;
  created.attributes_at_close = attributes;
  return Remember(created, handle);
}

HostError FileHandles::Close(HostHandle handle) {
  const Opened* opened = opened_.Find(handle);
  std::uint16_t number = 0;
  if (opened != nullptr && opened->lost) {
    // Lost at a rename: DOS holds nothing of it any more.
    opened_.Remove(handle);
    return {};
  }
  if (const HostError error = NumberOf(handle, number)) return error;
  // DOS 3.3 and later write a file's buffers and its directory entry on commit, so that a
  // close that succeeds means the data is on the disk; earlier versions do it at the close.
  HostError commit_error;
  if (opened != nullptr && opened->created && dos_version_ >= 330) {
    Registers commit;
    commit.ax = Function(0x68);
    commit.bx = number;
    if (CallDos(commit)) commit_error = Failed(commit);
  }
  Registers close;
  close.ax = Function(0x3E);
  close.bx = number;
  const bool close_failed = CallDos(close);
  Opened closed{};
  if (opened != nullptr) {
    closed = *opened;
    opened_.Remove(handle);
  }
  if (close_failed) return Failed(close);
  if (commit_error) return commit_error;
  if (closed.created && closed.attributes_at_close != kArchiveAttribute) {
    return SetAttributes(closed.path, closed.attributes_at_close);
  }
  return {};
}

HostError FileHandles::Seek(HostHandle handle, std::uint32_t position) {
  std::uint16_t number = 0;
  Opened* opened = nullptr;
  if (const HostError error = NumberOf(handle, number, &opened)) return error;
  if (opened != nullptr) {
    if (opened->position != position) opened->dos_elsewhere = true;
    opened->position = position;
    return {};
  }
  Registers seek;
  seek.ax = Function(0x42, 0);
  seek.bx = number;
  seek.cx = static_cast<std::uint16_t>(position >> 16);
  seek.dx = static_cast<std::uint16_t>(position & 0xFFFF);
  if (CallDos(seek)) return Failed(seek);
  return {};
}

HostError FileHandles::Length(HostHandle handle, std::uint32_t& length) {
  std::uint16_t number = 0;
  Opened* opened = nullptr;
  if (const HostError error = NumberOf(handle, number, &opened)) return error;
  // A standard stream is only ever written at its end.
  if (opened != nullptr) opened->dos_elsewhere = true;
  return LengthOf(number, length);
}

HostError FileHandles::Read(HostHandle handle, std::span<std::byte> buffer,
                            std::size_t& transferred) {
  std::uint16_t number = 0;
  Opened* opened = nullptr;
  if (const HostError error = NumberAtPosition(handle, number, opened)) return error;
  transferred = 0;
  while (transferred < buffer.size()) {
    const std::size_t rest = buffer.size() - transferred;
    Registers read;
    read.ax = Function(0x3F);
    read.bx = number;
    read.cx = static_cast<std::uint16_t>(rest < 0xFFF0 ? rest : 0xFFF0);
    read.dx = Near(buffer.data() + transferred);
    if (CallDos(read)) return Failed(read);
    if (read.ax == 0) break;
    transferred += read.ax;
  }
  if (opened != nullptr) opened->position += transferred;
  return {};
}

HostError FileHandles::Write(HostHandle handle, std::span<const std::byte> bytes,
                             std::size_t& transferred) {
  std::uint16_t number = 0;
  Opened* opened = nullptr;
  if (const HostError error = NumberAtPosition(handle, number, opened)) return error;
  const HostError result = WriteThroughDos(number, bytes, transferred);
  if (opened != nullptr) opened->position += transferred;
  return result;
}

HostError FileHandles::Rename(const DosPath& old_path, const DosPath& new_path) {
  if (const HostError error = CloseForRename(old_path)) return error;
  Registers rename;
  rename.ax = Function(0x56);
  rename.dx = Near(old_path.data());
  rename.di = Near(new_path.data());
  const bool failed = CallDos(rename);
  const HostError error = failed ? Failed(rename) : HostError{};
  OpenAgain(failed ? old_path : new_path);
  return error;
}

HostError FileHandles::Remove(const DosPath& path) {
  opened_.ForEach([&](Opened& opened) {
    if (!SamePath(opened.path, path)) return;
    Registers close;
    close.ax = Function(0x3E);
    close.bx = opened.number;
    if (!opened.lost) CallDos(close);
    opened.lost = NotOpen();
  });
  // Only files this program created are removed, and one may have become read-only.
  std::uint8_t attributes = 0;
  if (!Attributes(path, attributes) && (attributes & kKeptAttributes) != 0) {
    if (const HostError error = SetAttributes(path, kArchiveAttribute)) return error;
  }
  Registers remove;
  remove.ax = Function(0x41);
  remove.dx = Near(path.data());
  if (CallDos(remove)) return Failed(remove);
  return {};
}

// DOS keeps no file identity that a program can read. The name must be the one this handle
// was opened or last renamed under, or the one it had before that rename (which DOS may report
// done without making it: the "Ignore" answer to a critical error), and the entry must have
// the size, date and time of the file: of the open file, or of the file as it was closed for a
// rename where it could not be opened again after it. On DOS, where no other program runs
// beside this one, that is the same file. The file opened again after a rename must have had
// those of the one closed before it. DOS writes the size and time of a file that is being
// written into its entry only at a commit or the close, so a file that this program created
// is known by its entry alone.
HostError FileHandles::IsSame(HostHandle handle, const DosPath& path, bool& same) {
  same = false;
  Opened* opened = opened_.Find(handle);
  if (opened == nullptr) return NotOpen();
  if (opened->replaced) return {};
  if (!SamePath(opened->path, path) && !SamePath(opened->former_path, path)) return {};
  DirectorySearch search;
  FoundEntry entry;
  const std::uint16_t error = search.First(path.data(), kFileAttributes, entry);
  if (error == kDosFileNotFound || error == kDosNoMoreFiles || error == kDosPathNotFound) {
    return {};
  }
  if (error != 0) return FromDos(error);
  if (opened->created) {
    same = true;
    return {};
  }
  Stamp stamp = opened->stamp_at_close;
  if (!opened->lost) {
    if (const HostError stamp_error = StampOf(*opened, stamp)) return stamp_error;
  }
  same = entry.size == stamp.size && entry.time == stamp.time && entry.date == stamp.date;
  return {};
}

}  // namespace quorvane::dos
