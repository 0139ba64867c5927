// The host on Windows, through the Win32 API.
//
// Win32 error numbers below 100 are DOS's own and pass through unchanged. Names are matched
// without regard to letter case by Windows itself. A new file takes the access rules of its
// folder, as every new file on Windows does. DOS sharing modes map onto FILE_SHARE_* flags.
#include <windows.h>
// The A functions are called by name; these macros would rename the host's own operations.
#undef CreateFile
#undef FindFirstFile
#undef FindNextFile

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "host/system_host.h"

namespace quorvane {
namespace {

// The one place where a Win32 error becomes a DOS error number.
HostError FromWin32(DWORD error) {
  // The original Win32 number travels along as the cause, so DescribeError can still name the
  // exact failure after the DOS number has been simplified.
  const int cause = static_cast<int>(error);
  switch (error) {
    // These two need their own case: ERROR_FILE_EXISTS is 80 and would pass through as it stands,
    // while ERROR_ALREADY_EXISTS is 183 and would end as a general failure. Callers see one answer
    // for a name already taken.
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return {kDosAccessDenied, cause};
    case ERROR_NO_MORE_FILES:
      return {kDosNoMoreFiles, cause};
    default:
      if (error < 100) return {static_cast<std::uint16_t>(error), cause};
      return {kDosGeneralFailure, cause};
  }
}

HostError LastError() { return FromWin32(::GetLastError()); }

// Windows has two numbers for a full disk, 112 and 39, and WriteFile must treat both as a short
// write.
bool IsDiskFull(DWORD error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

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

// DOS sharing modes: 0 compatibility, 1 deny all, 2 deny write, 3 deny read, 4 deny none.
DWORD ShareMode(std::uint8_t sharing) {
  // The sharing mode sits in bits 4 to 6. For example, 0x20 gives 2, deny write, so others may
  // still read. Values 5 to 7 fall to the default and deny nothing.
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

// Hidden, system and read-only files count as plain and are reported by the searches.
bool IsPlainFile(const WIN32_FIND_DATAA& entry) {
  return (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// Console requests that arrive while interruptions are held; 0 when none came.
std::atomic<DWORD> held_request{0};
std::atomic<bool> holding{false};
// A console handler receives no object pointer, so what it shares with the host lives at namespace
// scope. Windows calls it on a thread of its own, hence the atomics above.
HANDLE hold_released = nullptr;

BOOL WINAPI HoldRequest(DWORD request) {
  // FALSE passes the request to the next handler, by default the one that ends the process.
  if (!holding.load()) return FALSE;
  // CTRL_C_EVENT is itself 0, so the number is stored one higher to keep 0 free for "none came". A
  // later request overwrites an earlier one; the release only asks whether the value is nonzero.
  held_request.store(request + 1);
  // Windows ends the process as soon as a close, logoff or shutdown handler returns, so that
  // handler waits for the upgrade to finish or be undone; the release then ends the process.
  if (request == CTRL_CLOSE_EVENT || request == CTRL_LOGOFF_EVENT ||
      request == CTRL_SHUTDOWN_EVENT) {
    ::WaitForSingleObject(hold_released, INFINITE);
  }
  // TRUE marks the request as handled, so Ctrl+C or Ctrl+Break does not end the process while it
  // is held.
  return TRUE;
}

class WindowsHost final : public Host {
 public:
  HostError FindFirstFile(const char* pattern, FoundName& found) override {
    EndSearch();
    WIN32_FIND_DATAA entry{};
    search_ = ::FindFirstFileA(pattern, &entry);
    // A failed search leaves search_ at the same value that marks "no search", so there is nothing
    // to close and a following FindNextFile reports no more files.
    if (search_ == INVALID_HANDLE_VALUE) return LastError();
    if (IsPlainFile(entry)) {
      found.Assign(entry.cFileName);
      return {};
    }
    // The first match was a folder or device. If no plain file follows, the caller gets
    // kDosNoMoreFiles from here, not a file-not-found error.
    return FindNextFile(found);
  }

  HostError FindNextFile(FoundName& found) override {
    if (search_ == INVALID_HANDLE_VALUE) return {kDosNoMoreFiles, ERROR_NO_MORE_FILES};
    WIN32_FIND_DATAA entry{};
    while (::FindNextFileA(search_, &entry)) {
      if (IsPlainFile(entry)) {
        found.Assign(entry.cFileName);
        return {};
      }
    }
    // The error is read before EndSearch, because FindClose may change the thread's last error.
    const HostError error = LastError();
    EndSearch();
    return error;
  }

  // Write-through makes the call wait until the move has reached the disk. As copying is not
  // allowed either, a move to another volume fails.
  HostError RenameFile(const char* old_name, const char* new_name) override {
    // Without MOVEFILE_REPLACE_EXISTING the move never replaces a file.
    if (!::MoveFileExA(old_name, new_name, MOVEFILE_WRITE_THROUGH)) return LastError();
    return {};
  }

  HostError RemoveFile(const char* name) override {
    if (!::DeleteFileA(name)) return LastError();
    return {};
  }

  HostError OpenFile(const char* name, FileAccess access, std::uint8_t sharing,
                     HostHandle& handle) override {
    const HANDLE file = ::CreateFileA(name, DesiredAccess(access), ShareMode(sharing), nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastError();
    // Reserved names such as NUL or COM1 open devices successfully, so the kind of file can only
    // be checked once the handle exists.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
      ::CloseHandle(file);
      return {kDosAccessDenied, ERROR_ACCESS_DENIED};
    }
    return Register(file, handle);
  }

  HostError CreateFile(const char* name, CreateMode mode, FileAccess access,
                       const char* /*access_like*/, HostHandle& handle) override {
    // CREATE_NEW fails if the name exists, which FromWin32 turns into access denied; CREATE_ALWAYS
    // empties an existing file.
    const DWORD disposition = mode == CreateMode::kNew ? CREATE_NEW : CREATE_ALWAYS;
    const HANDLE file =
        ::CreateFileA(name, DesiredAccess(access), FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      disposition, FILE_ATTRIBUTE_ARCHIVE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastError();
    return Register(file, handle);
  }

  HostError CloseFile(HostHandle handle) override {
    HandleSlot* file = Find(handle);
    if (file == nullptr) return {kDosGeneralFailure, ERROR_INVALID_HANDLE};
    HostError result;
    // Written data is flushed while the handle is still open. The close is attempted even if the
    // flush fails, and the first error is the one returned.
    if (file->written && !::FlushFileBuffers(file->handle)) result = LastError();
    if (!::CloseHandle(file->handle) && !result) result = LastError();
    *file = HandleSlot{};
    return result;
  }

  HostError SeekFile(HostHandle handle, std::uint32_t position) override {
    const HANDLE file = NativeHandle(handle);
    LARGE_INTEGER distance{};
    // The unsigned position widens to 64 bits without a sign, so 0x80000000 seeks to 2147483648
    // and not backwards.
    distance.QuadPart = position;
    if (!::SetFilePointerEx(file, distance, nullptr, FILE_BEGIN)) return LastError();
    return {};
  }

  HostError FileLength(HostHandle handle, std::uint32_t& length) override {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(NativeHandle(handle), &size)) return LastError();
    // Longer files are reported as 4294967295 bytes; a plain cast would make a file of exactly 4
    // GiB look empty.
    length = static_cast<std::uint32_t>(std::min<LONGLONG>(size.QuadPart, 0xFFFFFFFF));
    return {};
  }

  HostError ReadFile(HostHandle handle, std::span<std::byte> buffer,
                     std::size_t& transferred) override {
    const HANDLE file = NativeHandle(handle);
    transferred = 0;
    // Reads go in pieces of at most 64 KiB: a buffer of 150000 bytes asks for 65536, 65536 and
    // then 18928. A pipe may deliver less each time, so the loop continues until the buffer is
    // full or the input ends.
    while (transferred < buffer.size()) {
      DWORD count = 0;
      const auto asked =
          static_cast<DWORD>(std::min<std::size_t>(buffer.size() - transferred, 0x10000));
      if (!::ReadFile(file, buffer.data() + transferred, asked, &count, nullptr)) {
        const DWORD error = ::GetLastError();
        // A pipe whose writer has closed counts as end of file. The caller recognises the end by
        // transferred being smaller than the buffer, with no error.
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) break;
        return FromWin32(error);
      }
      if (count == 0) break;
      transferred += count;
    }
    return {};
  }

  HostError WriteFile(HostHandle handle, std::span<const std::byte> bytes,
                      std::size_t& transferred) override {
    HandleSlot* file = Find(handle);
    if (file == nullptr) return {kDosGeneralFailure, ERROR_INVALID_HANDLE};
    // Set before the first attempt, so that CloseFile also flushes after a write that failed
    // halfway.
    file->written = true;
    transferred = 0;
    while (transferred < bytes.size()) {
      DWORD count = 0;
      const auto asked =
          static_cast<DWORD>(std::min<std::size_t>(bytes.size() - transferred, 0x10000));
      if (!::WriteFile(file->handle, bytes.data() + transferred, asked, &count, nullptr)) {
        const DWORD error = ::GetLastError();
        // A full disk shows as a short write, as on DOS.
        if (IsDiskFull(error)) return {0, static_cast<int>(error)};
        return FromWin32(error);
      }
      // Success without progress would repeat forever, so it is reported like a full disk: DOS
      // number 0, with transferred showing how much was written.
      if (count == 0) return {0, ERROR_DISK_FULL};
      transferred += count;
    }
    return {};
  }

  HostHandle StandardHandle(StandardStream stream) override {
    const bool output = stream == StandardStream::kOutput;
    const HostHandle handle = output ? kStandardOutput : kStandardError;
    HandleSlot& file = files_[handle - 1];
    // This fills the slot that WriteFile looks up, so a standard stream must be asked for here
    // before anything is written to its handle.
    file.handle = ::GetStdHandle(output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    file.standard = true;
    return handle;
  }

  int DosMajorVersion() override { return 5; }

  // The text lives in description_ and is overwritten by the next call.
  const char* DescribeError(int cause) override {
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                         static_cast<DWORD>(cause), 0, description_.data(),
                         static_cast<DWORD>(description_.size()), nullptr);
    // "Access is denied." with its line end has length 19 and is cut to 16. An unknown number, or
    // a text too long for the buffer, gives length 0 and so the numbered fallback.
    std::size_t end = length;
    // System messages end in a full stop and a line end; the caller adds its own.
    while (end > 0 && std::strchr("\r\n. ", description_[end - 1]) != nullptr) --end;
    if (end == 0) {
      std::snprintf(description_.data(), description_.size(), "Windows error %d", cause);
    } else {
      description_[end] = '\0';
    }
    return description_.data();
  }

  CalendarDate Today() override {
    SYSTEMTIME local{};
    ::GetLocalTime(&local);
    // SYSTEMTIME already counts months from 1 and holds the full year, so nothing is added.
    return {static_cast<std::int16_t>(local.wMonth), static_cast<std::int16_t>(local.wDay),
            static_cast<std::int16_t>(local.wYear)};
  }

  void ClearScreen(std::uint8_t text_attribute) override {
    // The console itself, whatever standard output is.
    const HANDLE console =
        ::CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return;
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (::GetConsoleScreenBufferInfo(console, &screen)) {
      // Only the first clear records the colours; a second one would otherwise record those set by
      // the first.
      if (!attribute_changed_) original_attribute_ = screen.wAttributes;
      const SMALL_RECT window = screen.srWindow;
      // Window edges are inclusive: columns 0 to 79 are 80 wide. Only the visible window is
      // cleared, not the rest of the screen buffer.
      const auto width = static_cast<DWORD>(window.Right - window.Left + 1);
      for (SHORT row = window.Top; row <= window.Bottom; ++row) {
        DWORD written = 0;
        const COORD start{window.Left, row};
        ::FillConsoleOutputCharacterA(console, ' ', width, start, &written);
        ::FillConsoleOutputAttribute(console, text_attribute, width, start, &written);
      }
      ::SetConsoleTextAttribute(console, text_attribute);
      ::SetConsoleCursorPosition(console, COORD{window.Left, window.Top});
      attribute_changed_ = true;
    }
    ::CloseHandle(console);
  }

  void HoldInterruptions() override {
    // The event is created once, before the handler is installed, since the handler may wait on it
    // at once. It is manual-reset, so once set it stays set for every waiter.
    if (hold_released == nullptr) hold_released = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    holding.store(true);
    ::SetConsoleCtrlHandler(HoldRequest, TRUE);
  }

  void ReleaseInterruptions() override {
    // From here on a new request is passed on and no longer recorded.
    holding.store(false);
    ::SetConsoleCtrlHandler(HoldRequest, FALSE);
    if (held_request.load() != 0) {
      // The request ends the process now, as it would have when it came.
      RestoreScreen();
      if (hold_released != nullptr) ::SetEvent(hold_released);
      ::ExitProcess(STATUS_CONTROL_C_EXIT);
    }
  }

  // This resets the colours for text written afterwards and leaves the screen's contents alone. If
  // the console cannot be opened, the flag stays set and a later call tries again.
  void RestoreScreen() override {
    if (!attribute_changed_) return;
    const HANDLE console =
        ::CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return;
    ::SetConsoleTextAttribute(console, original_attribute_);
    ::CloseHandle(console);
    attribute_changed_ = false;
  }

 private:
  struct HandleSlot {
    HANDLE handle = nullptr;
    bool written = false;
    bool standard = false;
  };

  static constexpr HostHandle kStandardOutput = 1;
  static constexpr HostHandle kStandardError = 2;

  HostError Register(HANDLE native, HostHandle& handle) {
    // The search starts at index 2, so the first file opened gets handle 3 and the standard
    // streams keep 1 and 2. When all slots are taken the native handle is closed here, and the
    // caller has nothing to release.
    for (std::size_t index = kStandardError; index < files_.size(); ++index) {
      if (files_[index].handle == nullptr) {
        files_[index] = {native, false, false};
        handle = static_cast<HostHandle>(index + 1);
        return {};
      }
    }
    ::CloseHandle(native);
    return {kDosTooManyOpenFiles, ERROR_TOO_MANY_OPEN_FILES};
  }

  HandleSlot* Find(HostHandle handle) {
    if (handle == 0 || handle > files_.size() || files_[handle - 1].handle == nullptr)
      return nullptr;
    return &files_[handle - 1];
  }

  HANDLE NativeHandle(HostHandle handle) {
    HandleSlot* file = Find(handle);
    // An unknown handle becomes an invalid native one, so the Win32 call that uses it fails and
    // supplies the error.
    return file == nullptr ? INVALID_HANDLE_VALUE : file->handle;
  }

  void EndSearch() {
    if (search_ != INVALID_HANDLE_VALUE) ::FindClose(search_);
    search_ = INVALID_HANDLE_VALUE;
  }

  // Handle n lives at index n - 1, and a null native handle marks a free slot. With two slots set
  // aside for the standard streams, 30 files can be open at once.
  std::array<HandleSlot, 32> files_{};
  HANDLE search_ = INVALID_HANDLE_VALUE;
  std::array<char, 256> description_{};
  WORD original_attribute_ = 0x07;
  bool attribute_changed_ = false;
};

}  // namespace

// The one host is built on the first call and shared by every caller, together with its open files
// and its single search.
Host& SystemHost() {
  static WindowsHost host;
  return host;
}

}  // namespace quorvane
