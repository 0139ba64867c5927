// The host on Windows, through the wide (UTF-16) Win32 API.
//
// Win32 error numbers below 100 are DOS's own and pass through unchanged. The host's byte
// texts are UTF-8: names, found names and the system's words for errors; standard output and
// error turn them into what a console or a redirected reader expects (standard_text.h). Names
// are matched without regard to letter case by Windows itself. "Deny all" sharing is the DOS
// meaning (no other process may have the file open) but lets this process rename the file.
// A file that another program holds for a moment is waited for (busy_retry.h).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/handle_table.h"
#include "host/kept_output.h"
#include "host/letter_case.h"
#include "host/system_host.h"
#include "host/windows/busy_retry.h"
#include "host/windows/command_words.h"
#include "host/windows/screen.h"
#include "host/windows/file_access.h"
#include "host/windows/folder_names.h"
#include "host/windows/folder_lock.h"
#include "host/windows/held_requests.h"
#include "host/windows/log_file.h"
#include "host/windows/scoped_handle.h"
#include "host/windows/standard_text.h"
#include "host/windows/system_words.h"
#include "host/windows/transfers.h"
#include "host/windows/utf8.h"
#include "host/windows/win32.h"
#include "host/windows/errors.h"
#include "host/windows/wine_unix_mode.h"

namespace quorvane {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// What Explorer hands the program when the data file is dropped onto it.
constexpr std::string_view kDataFileName = "QUORVANE.CHP";

DWORD DesiredAccess(FileAccess access) {
  switch (access) {
    case FileAccess::kRead:
      return GENERIC_READ;
    case FileAccess::kWrite:
      return GENERIC_WRITE;
    case FileAccess::kReadWrite:
      return GENERIC_READ | GENERIC_WRITE;
  }
  return GENERIC_READ;
}

bool DeniesAll(std::uint8_t sharing) { return ((sharing >> 4) & 0x07) == 1; }

// DOS sharing modes: 0 compatibility, 1 deny all, 2 deny write, 3 deny read, 4 deny none.
// Deny all shares nothing, not even a delete or a rename: a program that holds the file so that
// it cannot be renamed is in its way as much as one that reads it. The open itself asks for the
// right to delete, which a rename needs, so that a user without it is refused there and then;
// the rename goes through that very handle.
DWORD ShareMode(std::uint8_t sharing) {
  switch ((sharing >> 4) & 0x07) {
    case 1:
      return 0;
    case 2:
      return FILE_SHARE_READ;
    case 3:
      return FILE_SHARE_WRITE;
    default:
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
  }
}

// Opens a name with retries while another program holds it; 0 or the Win32 error.
DWORD OpenWhileBusy(const WideName& name, DWORD access, DWORD share, DWORD disposition,
                    DWORD attributes, ScopedHandle& file) {
  return RetryWhileBusy(name.Get(), [&] {
    file = ScopedHandle(
        ::CreateFileW(name.Get(), access, share, nullptr, disposition, attributes, nullptr));
    return file.IsOpen() ? ERROR_SUCCESS : ::GetLastError();
  });
}

// Gives the file open under `file` (with DELETE access) the name `to`, never replacing a file
// of that name; 0 or the Win32 error. The system takes the new name in its own form, a full
// path under \??\, or a name alone for the file's own folder.
DWORD RenameThroughHandle(HANDLE file, const WideName& to) {
  std::wstring target = to.Get();
  if (target.find_first_of(L"\\/:") != std::wstring::npos) {
    const DWORD needed = ::GetFullPathNameW(to.Get(), 0, nullptr, nullptr);
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(to.Get(), needed, full.data(), nullptr);
    if (length == 0) return ::GetLastError();
    if (length >= needed) return ERROR_INVALID_NAME;
    full.resize(length);
    if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) {
      target = L"\\??\\" + full.substr(4);
    } else if (full.starts_with(L"\\\\")) {
      target = L"\\??\\UNC\\" + full.substr(2);
    } else {
      target = L"\\??\\" + full;
    }
  }
  const std::size_t name_bytes = target.size() * sizeof(wchar_t);
  std::vector<std::byte> area(sizeof(FILE_RENAME_INFO) + name_bytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(area.data());
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(name_bytes);
  std::memcpy(rename->FileName, target.data(), name_bytes);
  return ::SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(area.size()))
             ? DWORD{ERROR_SUCCESS}
             : ::GetLastError();
}

// Whether Windows takes `name` for a device: its full name is then the device's, \\.\NAME.
bool NamesADevice(const WideName& name) {
  std::array<wchar_t, 16> full{};
  const DWORD length =
      ::GetFullPathNameW(name.Get(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return false;
  const std::wstring_view whole(full.data(), length);
  return whole.starts_with(L"\\\\.\\") && whole.find(L'\\', 4) == std::wstring_view::npos;
}

// Gives `file` the Linux permission bits `mode`, where it does not have them; whether it has
// them then.
bool KeepsUnixMode(HANDLE file, unsigned mode) {
  if (WineUnixMode(file) == mode) return true;
  return SetWineUnixMode(file, mode) && WineUnixMode(file) == mode;
}

// Gives a new file the access of `model`: its DACL and, under wine on Linux, the Linux
// permission bits of the model's file, `unix_mode`. The bits come first, so that a DACL that
// wine makes up from the very bits is the model's already and is left as it is; a DACL of the
// model's own that wine has to set makes bits of its own, which are put right again at once.
// Returns 0 or a Win32 error.
DWORD ApplyAccess(const AccessModel& model, std::optional<unsigned> unix_mode, HANDLE file) {
  if (unix_mode && !KeepsUnixMode(file, *unix_mode)) return ERROR_ACCESS_DENIED;
  if (const DWORD failure = model.ApplyTo(file)) return failure;
  if (unix_mode && !KeepsUnixMode(file, *unix_mode)) return ERROR_ACCESS_DENIED;
  return 0;
}

// Whether a standard handle stands for no stream at all: a program started detached, or with
// null or closed standard handles, as services and deployment tools start programs. Like the
// null device, it is a reader that is not there; nothing written to it is lost.
bool IsAbsent(HANDLE standard) {
  if (standard == nullptr || standard == INVALID_HANDLE_VALUE) return true;
  ::SetLastError(ERROR_SUCCESS);
  return ::GetFileType(standard) == FILE_TYPE_UNKNOWN && ::GetLastError() == ERROR_INVALID_HANDLE;
}

bool IsGone(const WideName& name) {
  return ::GetFileAttributesW(name.Get()) == INVALID_FILE_ATTRIBUTES &&
         ::GetLastError() == ERROR_FILE_NOT_FOUND;
}

// Removes a file that this process created: a read-only attribute it was given at its close
// does not stand in the way, and another program that holds it for a moment is waited for. A
// deletion counts once the name is gone: until another program's handle closes, a deleted
// file keeps its name, and a file system may report a deletion that it did not make.
HostError RemoveCreated(const WideName& name) {
  const DWORD attributes = ::GetFileAttributesW(name.Get());
  const bool read_only =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (read_only) ::SetFileAttributesW(name.Get(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  const DWORD error = RetryWhileBusy(name.Get(), [&] {
    if (!::DeleteFileW(name.Get())) return ::GetLastError();
    return IsGone(name) ? DWORD{ERROR_SUCCESS} : DWORD{ERROR_ACCESS_DENIED};
  });
  if (error == ERROR_SUCCESS) return {};
  if (read_only) ::SetFileAttributesW(name.Get(), attributes);
  return FromWin32(error);
}

// Deletes the file open under `file` (with DELETE access) as the handle closes, and tells
// whether `name` is gone then. Where it is not, `file` is a handle to what stays, or
// none when that cannot be opened.
bool RemoveThroughHandle(ScopedHandle& file, const WideName& name) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (!::SetFileInformationByHandle(file.Get(), FileDispositionInfo, &disposition,
                                    sizeof disposition)) {
    return false;
  }
  file.Close();
  if (IsGone(name)) return true;
  file = OpenForAttributes(name.Get());
  return false;
}

// Which file system object a file is. Read once when the file is opened: it cannot change
// while the file is open, whatever its name becomes.
struct FileIdentity {
  DWORD volume = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;

  DWORD Read(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file, &information)) return ::GetLastError();
    *this = {information.dwVolumeSerialNumber, information.nFileIndexHigh,
             information.nFileIndexLow};
    return 0;
  }
  bool operator==(const FileIdentity&) const = default;
};

class WindowsHost final : public Host {
 public:
  HostError EnterFolder(const char* folder) override {
    const WideName wide(folder);
    // Windows takes a device's name (NUL, COM1, and C:\x\NUL too) for the device wherever it
    // stands, and may even make it the current folder: it is no folder.
    if (NamesADevice(wide)) return FromWin32(ERROR_DIRECTORY);
    if (::SetCurrentDirectoryW(wide.Get())) return {};
    const DWORD error = ::GetLastError();
    // Windows names a missing folder, and a file given as a folder, in more than one way: what
    // stands there decides.
    const DWORD attributes = ::GetFileAttributesW(wide.Get());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD missing = ::GetLastError();
      const bool absent = missing == ERROR_FILE_NOT_FOUND || missing == ERROR_PATH_NOT_FOUND;
      if (absent) return MissingFolder(missing);
      return FromWin32(error);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      // The data file dropped onto the program in Explorer: its folder is meant.
      const std::string_view path(folder);
      const std::size_t separator = path.find_last_of("\\/:");
      const std::size_t name_start = separator == std::string_view::npos ? 0 : separator + 1;
      if (EqualIgnoringCase(path.substr(name_start), kDataFileName)) {
        if (name_start == 0) return {};
        const std::string holder(path.substr(0, name_start));
        return EnterFolder(holder.c_str());
      }
      return FromWin32(ERROR_DIRECTORY);
    }
    return FromWin32(error);
  }

  HostError RememberStartFolder() override {
    const DWORD length =
        ::GetCurrentDirectoryW(static_cast<DWORD>(start_folder_.size()), start_folder_.data());
    if (length == 0) return LastError();
    if (length >= start_folder_.size()) return FromWin32(ERROR_FILENAME_EXCED_RANGE);
    return {};
  }

  HostError LeaveFolder() override {
    search_.End();
    UnlockFolder(folder_lock_);
    folder_locked_ = false;
    if (!::SetCurrentDirectoryW(start_folder_.data())) return LastError();
    return {};
  }

  HostError LockFolder(LockRequest request, LockState& state) override {
    if (folder_locked_) {
      state = LockState::kHeld;
      return {};
    }
    const HostError error = LockCurrentFolder(request, state, folder_lock_);
    folder_locked_ = state == LockState::kHeld;
    return error;
  }

  HostError SurveyFolder(std::span<const char* const> names,
                         std::span<Spellings> spellings) override {
    return SurveyCurrentFolder(names, spellings);
  }

  HostError FindFirstFile(const char* pattern, FoundName& found) override {
    return search_.First(pattern, found);
  }

  HostError FindNextFile(FoundName& found) override { return search_.Next(found); }

  HostError RenameFile(const char* old_name, const char* new_name) override {
    const WideName from(old_name);
    const WideName to(new_name);
    // A file that this process holds denying all sharing can be renamed only through that hold.
    const HANDLE held = HeldForRenaming(from);
    // Neither way replaces a file.
    const DWORD error = RetryWhileBusy(from.Get(), [&] {
      if (held != nullptr) return RenameThroughHandle(held, to);
      return ::MoveFileExW(from.Get(), to.Get(), MOVEFILE_WRITE_THROUGH) ? DWORD{ERROR_SUCCESS}
                                                                         : ::GetLastError();
    });
    return error == ERROR_SUCCESS ? HostError{} : FromWin32(error);
  }

  HostError RemoveFile(const char* name) override { return RemoveCreated(WideName(name)); }

  HostError IsSameFile(HostHandle handle, const char* name, bool& same) override {
    same = false;
    const OpenedFile* open_file = Find(handle);
    if (open_file == nullptr) return NotOpen();
    const WideName wide(name);
    const ScopedHandle named = OpenForAttributes(wide.Get());
    if (!named.IsOpen()) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
      return FromWin32(error);
    }
    FileIdentity identity;
    if (const DWORD error = identity.Read(named.Get())) return FromWin32(error);
    same = identity == open_file->identity;
    return {};
  }

  HostError OpenFile(const char* name, FileAccess access, std::uint8_t sharing,
                     HostHandle& handle) override {
    const WideName wide(name);
    ScopedHandle file;
    OpenedFile opened;
    opened.renamed_through = DeniesAll(sharing);
    // A file that stays in use fails with its sharing violation, 32; without the right to
    // delete it, with 5.
    const DWORD rights = DesiredAccess(access) | (opened.renamed_through ? DELETE : 0);
    if (const DWORD error = OpenWhileBusy(wide, rights, ShareMode(sharing), OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, file)) {
      return FromWin32(error);
    }
    if (::GetFileType(file.Get()) != FILE_TYPE_DISK) return FromWin32(ERROR_ACCESS_DENIED);
    return Register(std::move(file), opened, handle);
  }

  // The new file keeps the old file's DACL, which this process can always give a file it
  // owns: nothing stands in the way but a DACL that cannot be read, which this reports.
  HostError CheckAccessCanBeKept(HostHandle model, AccessCheck& check) override {
    check = {};
    const OpenedFile* file = Find(model);
    if (file == nullptr) return NotOpen();
    AccessModel access;
    if (const DWORD error = access.Read(file->handle)) return FromWin32(error);
    return {};
  }

  HostError CreateFile(const char* name, CreateMode mode, FileAccess access,
                       const HostHandle* access_like, HostHandle& handle) override {
    AccessModel model;
    std::optional<unsigned> unix_mode;
    if (access_like != nullptr) {
      const OpenedFile* like = Find(*access_like);
      if (like == nullptr) return NotOpen();
      if (const DWORD error = model.Read(like->handle)) return FromWin32(error);
      unix_mode = WineUnixMode(like->handle);
    }
    const WideName wide(name);
    // A file that takes another's access is shared with no one until it has it, and its
    // handle may change its DACL, which its owner (this process's user) always may, and
    // delete it, whatever that DACL then says.
    const DWORD share = access_like != nullptr ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
    const DWORD rights = DesiredAccess(access) | (access_like != nullptr ? WRITE_DAC | DELETE : 0);
    ScopedHandle file;
    if (const DWORD error = OpenWhileBusy(
            wide, rights, share, mode == CreateMode::kNew ? CREATE_NEW : CREATE_ALWAYS,
            FILE_ATTRIBUTE_ARCHIVE | model.CreationAttributes(), file)) {
      return FromWin32(error);
    }
    OpenedFile created;
    created.read_only_at_close = model.ReadOnly();
    created.unix_mode = unix_mode;
    if (access_like != nullptr) {
      if (const DWORD failure = ApplyAccess(model, unix_mode, file.Get())) {
        if (mode != CreateMode::kNew) return FromWin32(failure);
        // Removed through its own handle, whose right to delete came with the create: the
        // DACL that was being applied may no longer let this user delete it by name.
        // Where it stays, it stays open, so that the caller knows and takes it back as a file
        // it made.
        if (!RemoveThroughHandle(file, wide) && file.IsOpen()) {
          created.read_only_at_close = false;
          Register(std::move(file), created, handle);
        }
        return FromWin32(failure);
      }
    }
    const HostError error = Register(std::move(file), created, handle);
    // An exclusive create made the file: on failure it goes again.
    if (error && mode == CreateMode::kNew) RemoveCreated(wide);
    return error;
  }

  HostError CloseFile(HostHandle handle) override {
    OpenedFile* file = Find(handle);
    if (file == nullptr) return NotOpen();
    HostError result;
    if (file->read_only_at_close && !MakeReadOnly(file->handle)) result = LastError();
    // A write may have taken set-ID bits away, and wine's read-only attribute is in the bits.
    if (file->unix_mode && !KeepsUnixMode(file->handle, *file->unix_mode) && !result) {
      result = AccessDenied(ERROR_ACCESS_DENIED);
    }
    // The flush also commits the file's metadata, its attributes and its entry in the folder.
    if ((file->written || file->read_only_at_close) && !::FlushFileBuffers(file->handle) &&
        !result) {
      result = LastError();
    }
    if (!::CloseHandle(file->handle) && !result) result = LastError();
    if (IsStandard(handle)) {
      *file = OpenedFile{};
    } else {
      files_.Remove(handle);
    }
    return result;
  }

  HostError SeekFile(HostHandle handle, std::uint32_t position) override {
    LARGE_INTEGER distance{};
    distance.QuadPart = position;
    if (!::SetFilePointerEx(NativeHandle(handle), distance, nullptr, FILE_BEGIN)) {
      return LastError();
    }
    return {};
  }

  HostError FileLength(HostHandle handle, std::uint32_t& length) override {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(NativeHandle(handle), &size)) return LastError();
    length = static_cast<std::uint32_t>(std::min<LONGLONG>(size.QuadPart, 0xFFFFFFFF));
    return {};
  }

  HostError ReadFile(HostHandle handle, std::span<std::byte> buffer,
                     std::size_t& transferred) override {
    return ReadFully(NativeHandle(handle), buffer, transferred);
  }

  HostError WriteFile(HostHandle handle, std::span<const std::byte> bytes,
                      std::size_t& transferred) override {
    if (handle == kStandardOutput && kept_output_.Keep(bytes)) {
      transferred = bytes.size();
      return {};
    }
    if (IsStandard(handle) && standard_[handle - 1].absent) {
      transferred = bytes.size();
      return {};
    }
    OpenedFile* file = Find(handle);
    if (file == nullptr) return NotOpen();
    if (IsStandard(handle)) return WriteStandardText(file->handle, bytes, transferred);
    file->written = true;
    return WriteFully(file->handle, bytes, transferred);
  }

  HostHandle StandardHandle(StandardStream stream) override {
    const bool output = stream == StandardStream::kOutput;
    const HostHandle handle = output ? kStandardOutput : kStandardError;
    OpenedFile& file = standard_[handle - 1];
    file = OpenedFile{};
    file.handle = ::GetStdHandle(output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    file.absent = IsAbsent(file.handle);
    return handle;
  }

  // A pipe whose reader closed it: Windows says "being closed", wine "not connected".
  bool IsReaderGone(int cause) override {
    return cause == ERROR_NO_DATA || cause == ERROR_BROKEN_PIPE ||
           cause == ERROR_PIPE_NOT_CONNECTED;
  }

  std::string_view InterfaceLineEnd() override { return "\r\n"; }

  int DosMajorVersion() override { return 5; }

  const char* DescribeError(int cause) override {
    return DescribeWin32Error(static_cast<DWORD>(cause), description_);
  }

  // The .exe's own file name, without ".exe": what a user types to run it, also as renamed.
  std::string_view ProgramName() override {
    if (program_name_.empty()) {
      std::array<wchar_t, 32768> path{};
      const DWORD length =
          ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
      std::wstring_view name(path.data(), length < path.size() ? length : 0);
      name = name.substr(name.find_last_of(L"\\/") + 1);
      if (name.size() > 4 && EqualIgnoringCase(Utf8Of(name.substr(name.size() - 4)), ".exe")) {
        name.remove_suffix(4);
      }
      program_name_ = Utf8Of(name);
    }
    return program_name_;
  }

  HostError FreeSpace(SpaceLeft& space) override {
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExW(L".", &available, nullptr, nullptr)) return LastError();
    space.bytes = available.QuadPart;
    // The cluster size is asked of the volume's root: GetDiskFreeSpaceW takes no other folder.
    std::array<wchar_t, MAX_PATH + 1> root{};
    DWORD sectors_per_cluster = 0;
    DWORD bytes_per_sector = 0;
    DWORD free_clusters = 0;
    DWORD clusters = 0;
    space.allocation_unit =
        ::GetVolumePathNameW(L".", root.data(), static_cast<DWORD>(root.size())) &&
                ::GetDiskFreeSpaceW(root.data(), &sectors_per_cluster, &bytes_per_sector,
                                    &free_clusters, &clusters)
            ? sectors_per_cluster * bytes_per_sector
            : 0;
    return {};
  }

  // Files are renamed whatever their attributes, and neither entries nor handles run short
  // before the disk does.
  HostError CheckUpgradeLimits(HostHandle data_file, LimitsAsked /*asked*/,
                               UpgradeLimits& limits) override {
    limits = {};
    if (Find(data_file) == nullptr) return NotOpen();
    return {};
  }

  // Asks the system itself: an open of the folder for adding files is checked against the
  // folder's DACL, a network share's own permissions and a read-only medium, and changes
  // nothing.
  HostError CheckFolderWritable() override {
    const ScopedHandle folder(::CreateFileW(L".", FILE_ADD_FILE, kShareAll, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (folder.IsOpen()) return {};
    const DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) {
      return AccessDenied(error);
    }
    return FromWin32(error);
  }

  // The system keeps the zone's rules itself: no file to read.
  HostError Today(CalendarDate& today, FoundName&) override {
    SYSTEMTIME local{};
    ::GetLocalTime(&local);
    today = {static_cast<std::int16_t>(local.wMonth), static_cast<std::int16_t>(local.wDay),
             static_cast<std::int16_t>(local.wYear)};
    return {};
  }

  HostError LocalTime(CalendarDate& date, ClockTime& time) override {
    SYSTEMTIME local{};
    ::GetLocalTime(&local);
    date = {static_cast<std::int16_t>(local.wMonth), static_cast<std::int16_t>(local.wDay),
            static_cast<std::int16_t>(local.wYear)};
    time = {static_cast<std::int16_t>(local.wHour), static_cast<std::int16_t>(local.wMinute),
            static_cast<std::int16_t>(local.wSecond)};
    return {};
  }

  HostError OpenLogFile(const char* name, HostHandle& handle) override {
    ScopedHandle file;
    if (const DWORD error = OpenLog(name, file)) return FromWin32(error);
    return Register(std::move(file), {}, handle);
  }

  HostError LockLog(HostHandle handle) override {
    const HANDLE file = NativeHandle(handle);
    if (file == INVALID_HANDLE_VALUE) return NotOpen();
    return LockWholeLog(file);
  }

  HostError AppendToLog(HostHandle handle, std::span<const std::byte> bytes) override {
    const HANDLE file = NativeHandle(handle);
    if (file == INVALID_HANDLE_VALUE) return NotOpen();
    return AppendAtEnd(file, bytes);
  }

  void UnlockLog(HostHandle handle) override {
    const HANDLE file = NativeHandle(handle);
    if (file != INVALID_HANDLE_VALUE) UnlockWholeLog(file);
  }

  void ClearScreen(std::uint8_t text_attribute) override {
    screen_.Clear(text_attribute);
    transcript_shown_ = true;
  }

  void HoldInterruptions() override {
    held_requests_.Hold();
    kept_output_.Start();
  }

  HostError ReleaseInterruptions() override {
    held_requests_.BeginRelease();
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const std::span<const std::byte> kept = kept_output_.Stop();
    HostError failure;
    WriteByLines(
        IsAbsent(output) ? kept.first(0) : kept,
        [&](std::span<const std::byte> line) {
          std::size_t transferred = 0;
          failure = WriteStandardText(output, line, transferred);
          if (!failure && failure.cause == 0 && transferred < line.size()) {
            failure.cause = ERROR_WRITE_FAULT;
          }
          return !failure && failure.cause == 0;
        },
        [&] { return held_requests_.CutShort(); });
    if (held_requests_.EndRelease()) {
      // The request ends the process now, as it would have when it came.
      screen_.Restore();
      ::ExitProcess(STATUS_CONTROL_C_EXIT);
    }
    return failure;
  }

  void RestoreScreen() override { screen_.Restore(); }

  // Only an upgrade sets up the screen for a person to read its transcript. A check, the usage,
  // the version and a refused command line are what scripts ask for, and a script that starts
  // the program in a window of its own (`start /wait`) must not wait for a key that nobody
  // presses.
  void WaitBeforeOwnWindowCloses() override {
    if (!transcript_shown_ || !ShowsOwnConsoleWindow()) return;
    // Nobody knows how long the key takes: nothing of the folder is held meanwhile, so that
    // another run of it, or any other program, goes on at once.
    LetGoOfEverything();
    WaitForKey();
  }

 private:
  struct OpenedFile {
    HANDLE handle = nullptr;
    bool written = false;
    bool read_only_at_close = false;
    // Opened denying all sharing, with the right to delete: renames go through this handle.
    bool renamed_through = false;
    // A standard stream that nobody reads: there was none, or it is no handle.
    bool absent = false;
    // Under wine on Linux, the Linux permission bits of the file whose access a new file takes.
    std::optional<unsigned> unix_mode;
    FileIdentity identity;
  };

  // The handle of this process that holds the file `name` denying all sharing, or nullptr.
  HANDLE HeldForRenaming(const WideName& name) {
    const ScopedHandle named = OpenForAttributes(name.Get());
    FileIdentity identity;
    if (!named.IsOpen() || identity.Read(named.Get()) != 0) return nullptr;
    HANDLE held = nullptr;
    files_.ForEach([&](const OpenedFile& file) {
      if (file.renamed_through && file.identity == identity) held = file.handle;
    });
    return held;
  }

  // Below every handle of the table.
  static constexpr HostHandle kStandardOutput = 1;
  static constexpr HostHandle kStandardError = 2;
  static bool IsStandard(HostHandle handle) {
    return handle == kStandardOutput || handle == kStandardError;
  }

  void LetGoOfEverything() {
    files_.RemoveAll([](const OpenedFile& file) { ::CloseHandle(file.handle); });
    search_.End();
    UnlockFolder(folder_lock_);
    // The current folder is held open too: a folder of the system's own takes its place.
    std::array<wchar_t, MAX_PATH + 1> system{};
    const UINT length = ::GetSystemDirectoryW(system.data(), static_cast<UINT>(system.size()));
    if (length > 0 && length < system.size()) ::SetCurrentDirectoryW(system.data());
  }

  static bool MakeReadOnly(HANDLE file) {
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) return false;
    basic.FileAttributes |= FILE_ATTRIBUTE_READONLY;
    return ::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != 0;
  }

  // Takes an open file into the table, which owns it from then on until CloseFile.
  HostError Register(ScopedHandle native, OpenedFile traits, HostHandle& handle) {
    traits.handle = native.Get();
    if (const DWORD error = traits.identity.Read(native.Get())) return FromWin32(error);
    if (!files_.Add(traits, handle)) return FromWin32(ERROR_TOO_MANY_OPEN_FILES);
    native.Release();
    return {};
  }

  OpenedFile* Find(HostHandle handle) {
    if (IsStandard(handle)) {
      OpenedFile& file = standard_[handle - 1];
      return file.handle != nullptr ? &file : nullptr;
    }
    return files_.Find(handle);
  }

  HANDLE NativeHandle(HostHandle handle) {
    OpenedFile* file = Find(handle);
    return file == nullptr ? INVALID_HANDLE_VALUE : file->handle;
  }

  std::array<OpenedFile, 2> standard_{};
  HandleTable<OpenedFile, 30> files_;
  FileSearch search_;

  // Where several folders are run: the folder each is found from.
  std::array<wchar_t, 32768> start_folder_{};
  HANDLE folder_lock_ = nullptr;  // from the first try on; once taken, held until LeaveFolder
  bool folder_locked_ = false;
  HeldRequests held_requests_;
  KeptOutput kept_output_;
  ConsoleScreen screen_;
  bool transcript_shown_ = false;  // the screen was set up for an upgrade's transcript
  std::array<char, 2048> description_{};
  std::string program_name_;
};

}  // namespace

Host& SystemHost() {
  static WindowsHost host;
  return host;
}

// The C runtime's own words are in the ANSI code page: the system's UTF-16 line is taken.
std::span<const char* const> CommandWords(int /*argc*/, char* /*argv*/[]) {
  return WindowsCommandWords();
}

}  // namespace quorvane
