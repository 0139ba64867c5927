#include "host/dos/dos_host.h"

#include <new>

#include "host/dos/calendar.h"
#include "host/dos/dos_calls.h"
#include "host/dos/errors.h"
#include "host/dos/held_requests.h"
#include "host/dos/root_directory.h"
#include "host/dos/screen.h"
#include "host/dos/system_words.h"
#include "host/system_host.h"

// DOS's answer to function 30h, which the start-up asked it.
extern "C" std::uint16_t dos_version_at_start;

namespace quorvane {
namespace dos {
namespace {

// The major version times 100 plus the minor one: 211 for DOS 2.11, 330 for DOS 3.30.
int ReadDosVersion() { return Low(dos_version_at_start) * 100 + High(dos_version_at_start); }

}  // namespace

DosHost::DosHost() : dos_version_(ReadDosVersion()), files_(dos_version_) {
  TakeControlCAndCriticalErrors(dos_version_);
}

HostError DosHost::EnterFolder(const char* folder) { return folder_.Enter(folder); }

// DOS keeps no locks on a directory, and one program runs at a time: nothing is held.
HostError DosHost::LockFolder(LockRequest /*request*/, LockState& state) {
  state = LockState::kNotKept;
  return {};
}

HostError DosHost::SurveyFolder(std::span<const char* const> names,
                                std::span<Spellings> spellings) {
  return dos::SurveyFolder(folder_, names, spellings);
}

HostError DosHost::FindFirstFile(const char* pattern, FoundName& found) {
  return search_.First(folder_.Join(pattern), found);
}

HostError DosHost::FindNextFile(FoundName& found) { return search_.Next(found); }

HostError DosHost::RenameFile(const char* old_name, const char* new_name) {
  return files_.Rename(folder_.Join(old_name), folder_.Join(new_name));
}

HostError DosHost::RemoveFile(const char* name) { return files_.Remove(folder_.Join(name)); }

HostError DosHost::IsSameFile(HostHandle handle, const char* name, bool& same) {
  return files_.IsSame(handle, folder_.Join(name), same);
}

HostError DosHost::OpenFile(const char* name, FileAccess access, std::uint8_t sharing,
                            HostHandle& handle) {
  return files_.Open(folder_.Join(name), access, sharing, handle);
}

// DOS files have no owner and no group: everyone who can run the upgrade keeps the access.
HostError DosHost::CheckAccessCanBeKept(HostHandle, AccessCheck& check) {
  check = {};
  return {};
}

HostError DosHost::CreateFile(const char* name, CreateMode mode, FileAccess,
                              const HostHandle* access_like, HostHandle& handle) {
  return files_.Create(folder_.Join(name), mode, access_like, handle);
}

HostError DosHost::CloseFile(HostHandle handle) { return files_.Close(handle); }

HostError DosHost::SeekFile(HostHandle handle, std::uint32_t position) {
  return files_.Seek(handle, position);
}

HostError DosHost::FileLength(HostHandle handle, std::uint32_t& length) {
  return files_.Length(handle, length);
}

HostError DosHost::ReadFile(HostHandle handle, std::span<std::byte> buffer,
                            std::size_t& transferred) {
  return files_.Read(handle, buffer, transferred);
}

HostError DosHost::WriteFile(HostHandle handle, std::span<const std::byte> bytes,
                             std::size_t& transferred) {
  return files_.Write(handle, bytes, transferred);
}

HostHandle DosHost::StandardHandle(StandardStream stream) {
  return stream == StandardStream::kOutput ? 1 : 2;
}

// Output redirected by COMMAND.COM goes to a file or a device, never to a pipe whose reader
// can go away.
bool DosHost::IsReaderGone(int /*cause*/) { return false; }

std::string_view DosHost::InterfaceLineEnd() { return "\r\n"; }

int DosHost::DosMajorVersion() { return dos_version_ / 100; }

const char* DosHost::DescribeError(int cause) { return DescribeDosError(cause); }

HostError DosHost::FreeSpace(SpaceLeft& space) {
  Registers free;
  free.ax = Function(0x36);
  free.dx = folder_.DriveNumber();
  CallDos(free);
  if (free.ax == 0xFFFF) return InvalidDrive();
  // AX sectors per cluster, BX free clusters, CX bytes per sector.
  space.allocation_unit = std::uint32_t{free.ax} * free.cx;
  space.bytes = std::uint64_t{space.allocation_unit} * free.bx;
  return {};
}

// DOS has no rights on folders, and no call that says whether a disk is write-protected short
// of writing to it; that shows itself at the rename, which the run then undoes. A root
// directory is the one that can run out of entries, and the one that holds the volume label.
HostError DosHost::CheckUpgradeLimits(HostHandle /*data_file*/, LimitsAsked asked,
                                      UpgradeLimits& limits) {
  limits = {};
  if (asked != LimitsAsked::kEvery) return {};
  const RootFindings root = LookAtRoot(folder_, dos_version_, "QUORVANE.OLD");
  limits.root_directory_full = root.full;
  limits.volume_label_is_backup_name = root.label_named;
  return {};
}

HostError DosHost::CheckFolderWritable() { return {}; }

// DOS's date is the local one; there is no time zone to load.
HostError DosHost::Today(CalendarDate& today, FoundName& /*zone_file*/) {
  today = ReadCalendarDate();
  return {};
}

HostError DosHost::LocalTime(CalendarDate& date, ClockTime& time) {
  // Read on both sides of the time, so that the two belong to one day even at midnight.
  CalendarDate before = ReadCalendarDate();
  do {
    date = before;
    time = ReadClockTime();
    before = ReadCalendarDate();
  } while (before.day != date.day);
  return {};
}

// The program never changes DOS's current folder: the folder is a prefix of every name, and
// the next folder is entered as given.
HostError DosHost::RememberStartFolder() { return {}; }

HostError DosHost::LeaveFolder() {
  folder_ = FolderPath();
  return {};
}

// One log at a time, under a handle of its own, beside the table's.
constexpr HostHandle kLogHandle = 0xFFFF;

HostError DosHost::OpenLogFile(const char* name, HostHandle& handle) {
  if (const HostError error = log_.Open(folder_.Join(name))) return error;
  handle = kLogHandle;
  return {};
}

HostError DosHost::LockLog(HostHandle handle) {
  return handle == kLogHandle ? log_.Lock() : NotOpen();
}

HostError DosHost::AppendToLog(HostHandle handle, std::span<const std::byte> bytes) {
  return handle == kLogHandle ? log_.Append(bytes) : NotOpen();
}

void DosHost::UnlockLog(HostHandle handle) {
  if (handle == kLogHandle) log_.Unlock();
}

void DosHost::ClearScreen(std::uint8_t text_attribute) { ClearTextScreen(text_attribute); }

// Output goes out as it is written: on DOS no reader can hold a write up, since a device that
// cannot take the bytes raises a critical error, which fails the write.
void DosHost::HoldInterruptions() { HoldBreaks(); }

// A request held meanwhile ends the program now, all its messages written.
HostError DosHost::ReleaseInterruptions() {
  if (ReleaseBreaks()) EndInterrupted();
  return {};
}

// The screen's colours are the BIOS attribute's, which ClearScreen does not keep.
void DosHost::RestoreScreen() {}

// A DOS program has no window of its own.
void DosHost::WaitBeforeOwnWindowCloses() {}

}  // namespace dos

// The host lives as long as the process; DOS takes back all its memory at the end, so it is
// never destroyed.
Host& SystemHost() {
  alignas(dos::DosHost) static unsigned char storage[sizeof(dos::DosHost)];
  static dos::DosHost* host = new (storage) dos::DosHost();
  return *host;
}

// The start-up made the words from the command tail, after a name of the program's own.
std::span<const char* const> CommandWords(int argc, char* argv[]) {
  if (argc <= 0) return {};
  return {argv + 1, static_cast<std::size_t>(argc - 1)};
}

}  // namespace quorvane
