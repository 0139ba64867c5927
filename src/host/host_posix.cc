// The host on Linux and other POSIX systems.
//
// DOS sharing modes have no counterpart here: the host reports DOS version 5; "deny all" is
// given what can be told (another process holding the file open or locked), the other sharing
// bits no effect. Letter case: a name's last component that does not exist as spelled stands
// for an entry that differs from it only in ASCII letter case.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "host/ecma48.h"
#include "host/posix_access.h"
#include "host/posix_names.h"
#include "host/posix_signals.h"
#include "host/posix_system_calls.h"
#include "host/system_host.h"

namespace quorvane {
namespace {

// Makes the directory's entries durable. Some file systems cannot sync a directory at all.
int SyncDirectory(const char* directory) {
  const int descriptor = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return errno;
  const int error = ::fsync(descriptor) == 0 ? 0 : errno;
  ::close(descriptor);
  return IsOneOf(error, {EINVAL, EBADF}) ? 0 : error;
}

int SyncDirectoryOf(const char* name) { return SyncDirectory(Path::DirectoryOf(name).Get()); }

int OpenFlags(FileAccess access) {
  switch (access) {
    case FileAccess::kRead:
      return O_RDONLY;
    case FileAccess::kWrite:
      return O_WRONLY;
    case FileAccess::kReadWrite:
      return O_RDWR;
  }
  return O_RDONLY;
}

// Non-blocking, so that a FIFO or device in the way cannot hold the open.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Anything but a regular file is refused, and the descriptor closed again.
HostError RequireRegularFile(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) return {};
  ::close(descriptor);
  return {kDosAccessDenied, S_ISDIR(status.st_mode) ? EISDIR : EACCES};
}

// Whether another process has the file open or locked, as far as this process can tell. A
// write lease is granted only while no other descriptor for the file is open anywhere; it is
// given back at once. Where leases are not to be had (another owner's file, a file system
// without them), only locks can tell.
bool IsInUseElsewhere(int descriptor) {
  // Another process's open during the moment the lease is held would send this signal.
  struct sigaction quiet {};
  struct sigaction before {};
  quiet.sa_handler = SIG_IGN;
  ::sigaction(SIGIO, &quiet, &before);
  const bool leased = ::fcntl(descriptor, F_SETLEASE, F_WRLCK) == 0;
  const bool refused = !leased && IsOneOf(errno, {EAGAIN, EBUSY});
  if (leased) ::fcntl(descriptor, F_SETLEASE, F_UNLCK);
  ::sigaction(SIGIO, &before, nullptr);
  if (leased || refused) return refused;

  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  if (::fcntl(descriptor, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) return true;
  // Held until the file is closed, so that a program that locks the file cannot start on it.
  return ::flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

class PosixHost final : public Host {
 public:
  PosixHost() {
    OccupyMissingStandardStreams();
    // A closed reader and a file-size limit make writes fail instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
  }

  HostError EnterFolder(const char* folder) override {
    if (::chdir(folder) != 0) return errno == ENOENT ? HostError{kDosPathNotFound, ENOENT} : LastError();
    return {};
  }

  HostError LockFolder() override {
    if (folder_ < 0) {
      folder_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      // A folder that cannot be opened cannot be listed either; the survey reports that.
      if (folder_ < 0) return {};
    }
    if (RetryOnInterrupt([&] { return ::flock(folder_, LOCK_EX); }) != 0) {
      if (IsOneOf(errno, {ENOLCK, EOPNOTSUPP, ENOTSUP, EINVAL, ENOSYS})) return {};
      return LastError();
    }
    return {};
  }

  HostError SurveyFolder(std::span<const char* const> names,
                         std::span<Spellings> spellings) override {
    const HostError error = survey_.Take(folder_, names, spellings);
    return error;
  }

  HostError FindFirstFile(const char* pattern, FoundName& found) override {
    EndSearch();
    search_pattern_ = Path(pattern);
    const char* component = LastComponent(pattern);
    if (!HasWildcard(component) && IsRegularFile(pattern)) {
      search_skip_ = Path(component);
      found.Assign(component);
      return {};
    }
    search_skip_ = Path();
    return FindNextFile(found);
  }

  HostError FindNextFile(FoundName& found) override {
    const char* pattern = search_pattern_.Get();
    if (*pattern == '\0') return {kDosNoMoreFiles, 0};
    if (search_stream_ == nullptr) {
      search_stream_ = ::opendir(Path::DirectoryOf(pattern).Get());
      if (search_stream_ == nullptr) {
        const HostError error = errno == ENOENT ? HostError{kDosPathNotFound, ENOENT} : LastError();
        EndSearch();
        return error;
      }
    }
    const char* component = LastComponent(pattern);
    errno = 0;
    while (const dirent* entry = ::readdir(search_stream_)) {
      if (std::strcmp(entry->d_name, search_skip_.Get()) == 0) continue;
      if (!MatchesPattern(component, entry->d_name)) continue;
      if (!IsRegularFile(Path::InDirectoryOf(pattern, entry->d_name).Get())) continue;
      found.Assign(entry->d_name);
      return {};
    }
    const HostError error = errno != 0 ? LastError() : HostError{kDosNoMoreFiles, 0};
    EndSearch();
    return error;
  }

  HostError RenameFile(const char* old_name, const char* new_name) override {
    const Path source = Resolve(old_name);
    if (survey_.ExistsInAnyCase(new_name)) return {kDosAccessDenied, EEXIST};
    if (const int error = RenameWithoutReplacing(source.Get(), new_name,
                                                 [&] { return survey_.ExistsInAnyCase(new_name); })) {
      return FromErrno(error);
    }
    survey_.Renamed(source.Get(), new_name);
    // Best effort: the close of the file created next in this folder syncs it and reports.
    const Path new_directory = Path::DirectoryOf(new_name);
    const Path old_directory = Path::DirectoryOf(source.Get());
    SyncDirectory(new_directory.Get());
    if (std::strcmp(new_directory.Get(), old_directory.Get()) != 0)
      SyncDirectory(old_directory.Get());
    return {};
  }

  HostError RemoveFile(const char* name) override {
    const Path resolved = Resolve(name);
    if (::unlink(resolved.Get()) != 0) return LastError();
    survey_.Removed(resolved.Get());
    SyncDirectoryOf(resolved.Get());
    return {};
  }

  HostError IsSameFile(HostHandle handle, const char* name, bool& same) override {
    same = false;
    struct stat open_file {};
    struct stat named {};
    if (Find(handle) == nullptr) return {kDosGeneralFailure, EBADF};
    if (::fstat(handle, &open_file) != 0) return LastError();
    if (::stat(Resolve(name).Get(), &named) != 0) return errno == ENOENT ? HostError{} : LastError();
    same = named.st_dev == open_file.st_dev && named.st_ino == open_file.st_ino;
    return {};
  }

  HostError OpenFile(const char* name, FileAccess access, std::uint8_t sharing,
                     HostHandle& handle) override {
    const Path resolved = Resolve(name);
    const int descriptor =
        RetryOnInterrupt([&] { return ::open(resolved.Get(), OpenFlags(access) | kOpenFlags); });
    if (descriptor < 0) return LastError();
    if (const HostError error = RequireRegularFile(descriptor)) return error;
    if ((sharing & 0x70) == kDosDenyAll && IsInUseElsewhere(descriptor)) {
      ::close(descriptor);
      return {kDosSharingViolation, EBUSY};
    }
    return Register(descriptor, false, resolved.Get(), handle);
  }

  HostError CheckAccessCanBeKept(HostHandle model, AccessCheck& check) override {
    if (Find(model) == nullptr) return {kDosGeneralFailure, EBADF};
    if (const int error = CheckOwnershipCanBeKept(model, check)) return FromErrno(error);
    return {};
  }

  HostError CreateFile(const char* name, CreateMode mode, FileAccess access,
                       const HostHandle* access_like, HostHandle& handle) override {
    if (mode == CreateMode::kNew && survey_.ExistsInAnyCase(name)) return {kDosAccessDenied, EEXIST};
    const Path target = mode == CreateMode::kNew ? Path(name) : Resolve(name);
    AccessModel model;
    if (access_like != nullptr) {
      if (Find(*access_like) == nullptr) return {kDosGeneralFailure, EBADF};
      if (const int error = model.Read(*access_like)) return FromErrno(error);
    }
    const int flags = OpenFlags(access) | O_CREAT | kOpenFlags |
                      (mode == CreateMode::kNew ? O_EXCL : O_TRUNC);
    const int descriptor = RetryOnInterrupt(
        [&] { return ::open(target.Get(), flags, access_like != nullptr ? model.CreationMode() : 0666); });
    if (descriptor < 0) return LastError();
    if (mode == CreateMode::kNew) survey_.Created(target.Get());
    HostError error = RequireRegularFile(descriptor);
    if (!error && access_like != nullptr) {
      if (const int failure = model.ApplyTo(descriptor)) {
        ::close(descriptor);
        error = FromErrno(failure);
      }
    }
    if (!error) error = Register(descriptor, true, target.Get(), handle);
    // An exclusive create made the file: on failure it goes again with the descriptor.
    if (error && mode == CreateMode::kNew && ::unlink(target.Get()) == 0) {
      survey_.Removed(target.Get());
    }
    return error;
  }

  HostError CloseFile(HostHandle handle) override {
    TrackedFile* file = Find(handle);
    if (file == nullptr) return {kDosGeneralFailure, EBADF};
    const int descriptor = handle;
    HostError result;
    if (file->written && ::fsync(descriptor) != 0) result = LastError();
    // close() releases the descriptor even when it fails; it is never retried.
    if (::close(descriptor) != 0 && !result && errno != EINTR) result = LastError();
    if (file->created && !result) {
      if (const int error = SyncDirectory(file->directory.Get())) result = FromErrno(error);
    }
    *file = TrackedFile{};
    return result;
  }

  HostError SeekFile(HostHandle handle, std::uint32_t position) override {
    if (::lseek(handle, static_cast<off_t>(position), SEEK_SET) < 0) return LastError();
    return {};
  }

  HostError FileLength(HostHandle handle, std::uint32_t& length) override {
    struct stat status {};
    if (::fstat(handle, &status) != 0) return LastError();
    length = static_cast<std::uint32_t>(
        std::min<off_t>(status.st_size, std::numeric_limits<std::uint32_t>::max()));
    return {};
  }

  HostError ReadFile(HostHandle handle, std::span<std::byte> buffer,
                     std::size_t& transferred) override {
    return ReadFully(handle, buffer, transferred);
  }

  HostError WriteFile(HostHandle handle, std::span<const std::byte> bytes,
                      std::size_t& transferred) override {
    if (handle == STDOUT_FILENO && held_output_.Keep(bytes)) {
      transferred = bytes.size();
      return {};
    }
    if (TrackedFile* file = Find(handle)) file->written = true;
    return WriteFully(handle, bytes, transferred);
  }

  HostHandle StandardHandle(StandardStream stream) override {
    return stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
  }

  int DosMajorVersion() override { return 5; }

  const char* DescribeError(int cause) override { return std::strerror(cause); }

  HostError FreeSpace(std::uint64_t& bytes) override {
    struct statvfs status {};
    if (::statvfs(".", &status) != 0) return LastError();
    bytes = static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
    return {};
  }

  HostError CheckFolderWritable() override {
    if (::faccessat(AT_FDCWD, ".", W_OK | X_OK, AT_EACCESS) != 0) return LastError();
    return {};
  }

  CalendarDate Today() override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return {static_cast<std::int16_t>(local.tm_mon + 1), static_cast<std::int16_t>(local.tm_mday),
            static_cast<std::int16_t>(local.tm_year + 1900)};
  }

  void ClearScreen(std::uint8_t text_attribute) override {
    ControlSequence area;
    if (WriteToTerminal(ScreenClearSequence(text_attribute, area))) rendition_changed_ = true;
  }

  void HoldInterruptions() override {
    held_requests_.Hold();
    held_output_.Start();
  }

  void ReleaseInterruptions() override {
    // The kept lines go out while requests are caught, not held, so that a stuck reader cannot
    // make the process deaf; a request then ends the process, after the terminal's colours.
    // A request that came while held wants the process gone: the kept lines then go out only
    // as far as the reader takes them at once.
    const bool requested = held_requests_.AnyPending();
    held_requests_.Catch();
    held_output_.Flush(STDOUT_FILENO, !requested, [&] { return held_requests_.Caught(); });
    held_requests_.StopCatching();
    if (held_requests_.Caught()) RestoreRendition();
    held_requests_.Deliver();
  }

  void RestoreScreen() override { RestoreRendition(); }

  void WaitBeforeOwnWindowCloses() override {}

 private:
  struct TrackedFile {
    bool open = false;
    int descriptor = -1;
    bool written = false;
    bool created = false;
    Path directory;
  };

  // A descriptor that the process started without would otherwise be handed to a data file,
  // and the transcript would be written into it. Where /dev/null is missing, the root folder
  // opened as a path holds the number: nothing can be written through it.
  static void OccupyMissingStandardStreams() {
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
      if (::fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
      if (::open("/dev/null", O_RDWR) < 0) ::open("/", O_PATH);
    }
  }

  HostError Register(int descriptor, bool created, const char* name, HostHandle& handle) {
    TrackedFile* file = FreeSlot();
    if (file == nullptr || descriptor > std::numeric_limits<HostHandle>::max()) {
      ::close(descriptor);
      return {kDosTooManyOpenFiles, EMFILE};
    }
    *file = {true, descriptor, false, created, Path::DirectoryOf(name)};
    handle = static_cast<HostHandle>(descriptor);
    return {};
  }

  TrackedFile* Find(HostHandle handle) {
    for (TrackedFile& file : open_files_) {
      if (file.open && file.descriptor == handle) return &file;
    }
    return nullptr;
  }

  TrackedFile* FreeSlot() {
    for (TrackedFile& file : open_files_) {
      if (!file.open) return &file;
    }
    return nullptr;
  }

  void EndSearch() {
    if (search_stream_ != nullptr) ::closedir(search_stream_);
    search_stream_ = nullptr;
  }

  void RestoreRendition() {
    if (rendition_changed_ && WriteToTerminal(kDefaultRendition)) rendition_changed_ = false;
  }

  std::array<TrackedFile, 16> open_files_{};
  FolderSurvey survey_;
  HeldRequests held_requests_;
  HeldOutput held_output_;
  int folder_ = -1;  // the current folder, held open (and locked) from LockFolder on
  Path search_pattern_;
  Path search_skip_;
  DIR* search_stream_ = nullptr;
  bool rendition_changed_ = false;
};

}  // namespace

Host& SystemHost() {
  static PosixHost host;
  return host;
}

}  // namespace quorvane
