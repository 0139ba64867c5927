// The host on Linux and other POSIX systems.
//
// DOS sharing modes have no counterpart here: the host reports DOS version 5, accepts sharing
// bits and gives them no effect. Letter case: a name's last component that does not exist as
// spelled stands for an entry that differs from it only in ASCII letter case.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <limits>

#include "host/ecma48.h"
#include "host/system_host.h"

namespace quorvane {
namespace {

// The one place where errno becomes a DOS error number.
HostError FromErrno(int error) {
  switch (error) {
    case ENOENT:
      return {kDosFileNotFound, error};
    case ENOTDIR:
      return {kDosPathNotFound, error};
    case EMFILE:
    case ENFILE:
      return {kDosTooManyOpenFiles, error};
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
      return {kDosAccessDenied, error};
    case EXDEV:
      return {kDosNotSameDevice, error};
    default:
      return {kDosGeneralFailure, error};
  }
}

HostError LastError() { return FromErrno(errno); }

bool IsOneOf(int error, std::initializer_list<int> errors) {
  return std::find(errors.begin(), errors.end(), error) != errors.end();
}

// A name with room for a directory part of up to 79 characters and an entry name.
class Path {
 public:
  Path() = default;
  explicit Path(const char* name) { Assign(name, std::strlen(name)); }

  // The directory part of `name` (through its last slash) joined with `entry`.
  static Path InDirectoryOf(const char* name, const char* entry) {
    Path path;
    const char* slash = std::strrchr(name, '/');
    const std::size_t prefix = slash == nullptr ? 0 : static_cast<std::size_t>(slash - name) + 1;
    path.Assign(name, prefix);
    path.Append(entry);
    return path;
  }

  // The directory that holds `name`: "." when it names none.
  static Path DirectoryOf(const char* name) {
    const char* slash = std::strrchr(name, '/');
    if (slash == nullptr) return Path(".");
    Path path;
    path.Assign(name, slash == name ? 1 : static_cast<std::size_t>(slash - name));
    return path;
  }

  const char* Get() const { return bytes_.data(); }

 private:
  void Assign(const char* bytes, std::size_t length) {
    length_ = std::min(length, bytes_.size() - 1);
    std::copy_n(bytes, length_, bytes_.begin());
    bytes_[length_] = '\0';
  }
  void Append(const char* text) {
    const std::size_t length = std::min(std::strlen(text), bytes_.size() - 1 - length_);
    std::copy_n(text, length, bytes_.begin() + static_cast<std::ptrdiff_t>(length_));
    length_ += length;
    bytes_[length_] = '\0';
  }

  std::array<char, 400> bytes_{};
  std::size_t length_ = 0;
};

const char* LastComponent(const char* name) {
  const char* slash = std::strrchr(name, '/');
  return slash == nullptr ? name : slash + 1;
}

char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualIgnoringCase(const char* left, const char* right) {
  while (*left != '\0' && FoldCase(*left) == FoldCase(*right)) {
    ++left;
    ++right;
  }
  return *left == '\0' && *right == '\0';
}

// `?` matches one character and `*` any run of them, without regard to letter case.
bool MatchesPattern(const char* pattern, const char* name) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || (*pattern != '\0' && FoldCase(*pattern) == FoldCase(*name))) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

bool HasWildcard(const char* component) { return std::strpbrk(component, "?*") != nullptr; }

bool IsRegularFile(const char* name) {
  struct stat status {};
  return ::stat(name, &status) == 0 && S_ISREG(status.st_mode);
}

bool EntryExists(const char* name) {
  struct stat status {};
  return ::lstat(name, &status) == 0;
}

// The entry of `name`'s directory that equals its last component but for letter case.
bool FindCaseVariant(const char* name, Path& variant) {
  const Path directory = Path::DirectoryOf(name);
  DIR* stream = ::opendir(directory.Get());
  if (stream == nullptr) return false;
  const char* wanted = LastComponent(name);
  bool found = false;
  while (const dirent* entry = ::readdir(stream)) {
    if (EqualIgnoringCase(entry->d_name, wanted)) {
      variant = Path::InDirectoryOf(name, entry->d_name);
      found = true;
      break;
    }
  }
  ::closedir(stream);
  return found;
}

// `name` as spelled when it exists so, else the existing entry it stands for, else as spelled.
Path Resolve(const char* name) {
  Path resolved(name);
  if (!EntryExists(name)) FindCaseVariant(name, resolved);
  return resolved;
}

bool ExistsInAnyCase(const char* name) {
  Path variant;
  return EntryExists(name) || FindCaseVariant(name, variant);
}

// Makes the directory's entries durable. Some file systems cannot sync a directory at all.
int SyncDirectory(const char* directory) {
  const int descriptor = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return errno;
  const int error = ::fsync(descriptor) == 0 ? 0 : errno;
  ::close(descriptor);
  return IsOneOf(error, {EINVAL, EBADF}) ? 0 : error;
}

int SyncDirectoryOf(const char* name) { return SyncDirectory(Path::DirectoryOf(name).Get()); }

int RenameWithoutReplacing(const char* from, const char* to) {
#if defined(__linux__)
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
  errno = ENOSYS;
  return -1;
#endif
}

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

constexpr int kHeldSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

class PosixHost final : public Host {
 public:
  PosixHost() {
    OpenMissingStandardStreams();
    std::signal(SIGPIPE, SIG_IGN);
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
        const HostError error = LastError();
        EndSearch();
        return error;
      }
    }
    const char* component = LastComponent(pattern);
    while (const dirent* entry = ::readdir(search_stream_)) {
      if (std::strcmp(entry->d_name, search_skip_.Get()) == 0) continue;
      if (!MatchesPattern(component, entry->d_name)) continue;
      if (!IsRegularFile(Path::InDirectoryOf(pattern, entry->d_name).Get())) continue;
      found.Assign(entry->d_name);
      return {};
    }
    EndSearch();
    return {kDosNoMoreFiles, 0};
  }

  HostError RenameFile(const char* old_name, const char* new_name) override {
    const Path source = Resolve(old_name);
    if (ExistsInAnyCase(new_name)) return {kDosAccessDenied, EEXIST};
    if (RenameWithoutReplacing(source.Get(), new_name) != 0) {
      if (!IsOneOf(errno, {EINVAL, ENOSYS, ENOTSUP, EOPNOTSUPP})) return LastError();
      // The file system has no atomic no-replace rename; a hard link never replaces either.
      if (::link(source.Get(), new_name) == 0) {
        if (::unlink(source.Get()) != 0) {
          const HostError error = LastError();
          ::unlink(new_name);
          return error;
        }
      } else {
        if (!IsOneOf(errno, {EPERM, ENOTSUP, EOPNOTSUPP, ENOSYS})) return LastError();
        // No hard links either (FAT): check, then rename; only a race can slip in between.
        if (ExistsInAnyCase(new_name)) return {kDosAccessDenied, EEXIST};
        if (::rename(source.Get(), new_name) != 0) return LastError();
      }
    }
    // Best effort: the close of the file created next in this folder syncs it and reports.
    const Path new_directory = Path::DirectoryOf(new_name);
    const Path old_directory = Path::DirectoryOf(source.Get());
    SyncDirectory(new_directory.Get());
    if (std::strcmp(new_directory.Get(), old_directory.Get()) != 0)
      SyncDirectory(old_directory.Get());
    return {};
  }

  HostError RemoveFile(const char* name) override {
    if (::unlink(name) != 0) return LastError();
    SyncDirectoryOf(name);
    return {};
  }

  HostError OpenFile(const char* name, FileAccess access, std::uint8_t /*sharing*/,
                     HostHandle& handle) override {
    const Path resolved = Resolve(name);
    // Non-blocking, so that a FIFO or device in the way cannot hold the open.
    const int descriptor = RetryOnInterrupt([&] {
      return ::open(resolved.Get(), OpenFlags(access) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    });
    if (descriptor < 0) return LastError();
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
      ::close(descriptor);
      return {kDosAccessDenied, S_ISDIR(status.st_mode) ? EISDIR : EACCES};
    }
    return Register(descriptor, false, resolved.Get(), handle);
  }

  HostError CreateFile(const char* name, CreateMode mode, FileAccess access,
                       const char* access_like, HostHandle& handle) override {
    if (mode == CreateMode::kNew && ExistsInAnyCase(name)) return {kDosAccessDenied, EEXIST};
    mode_t permissions = 0666;
    struct stat like {};
    if (access_like != nullptr) {
      if (::stat(access_like, &like) != 0) return LastError();
      // Only the owner, which is this process, has any access until the owner is settled.
      permissions = like.st_mode & 0700;
    }
    const int flags = OpenFlags(access) | O_CREAT | O_CLOEXEC | O_NOCTTY |
                      (mode == CreateMode::kNew ? O_EXCL : O_TRUNC);
    const int descriptor = RetryOnInterrupt([&] { return ::open(name, flags, permissions); });
    if (descriptor < 0) return LastError();
    if (access_like != nullptr) {
      if (const HostError error = TakeAccessOf(descriptor, like)) {
        ::close(descriptor);
        if (mode == CreateMode::kNew) ::unlink(name);
        return error;
      }
    }
    return Register(descriptor, true, name, handle);
  }

  HostError CloseFile(HostHandle handle) override {
    const int descriptor = handle;
    TrackedFile* file = Find(descriptor);
    HostError result;
    if (file != nullptr && file->written && ::fsync(descriptor) != 0) result = LastError();
    // close() releases the descriptor even when it fails; it is never retried.
    if (::close(descriptor) != 0 && !result && errno != EINTR) result = LastError();
    if (file != nullptr) {
      if (file->created && !result) {
        if (const int error = SyncDirectory(file->directory.Get())) result = FromErrno(error);
      }
      *file = TrackedFile{};
    }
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
    transferred = 0;
    while (transferred < buffer.size()) {
      const ssize_t count =
          ::read(handle, buffer.data() + transferred, buffer.size() - transferred);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) return LastError();
      if (count == 0) break;
      transferred += static_cast<std::size_t>(count);
    }
    return {};
  }

  HostError WriteFile(HostHandle handle, std::span<const std::byte> bytes,
                      std::size_t& transferred) override {
    if (TrackedFile* file = Find(handle)) file->written = true;
    transferred = 0;
    while (transferred < bytes.size()) {
      const ssize_t count = ::write(handle, bytes.data() + transferred, bytes.size() - transferred);
      if (count < 0 && errno == EINTR) continue;
      // A full disk or quota shows as a short write, as on DOS.
      if (count < 0 && IsOneOf(errno, {ENOSPC, EDQUOT, EFBIG})) return {0, errno};
      if (count < 0) return LastError();
      if (count == 0) return {0, ENOSPC};
      transferred += static_cast<std::size_t>(count);
    }
    return {};
  }

  HostHandle StandardHandle(StandardStream stream) override {
    return stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
  }

  int DosMajorVersion() override { return 5; }

  const char* DescribeError(int cause) override { return std::strerror(cause); }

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
    sigset_t held = HeldSignals();
    ::sigprocmask(SIG_BLOCK, &held, &mask_before_hold_);
  }

  void ReleaseInterruptions() override {
    sigset_t pending;
    ::sigpending(&pending);
    for (const int signal_number : kHeldSignals) {
      // The request ends the process as soon as it is released; the terminal gets its colours
      // first.
      if (::sigismember(&pending, signal_number) == 1) RestoreRendition();
    }
    ::sigprocmask(SIG_SETMASK, &mask_before_hold_, nullptr);
  }

  void RestoreScreen() override { RestoreRendition(); }

 private:
  struct TrackedFile {
    int descriptor = -1;
    bool written = false;
    bool created = false;
    Path directory;
  };

  template <typename Call>
  static int RetryOnInterrupt(Call call) {
    int result;
    do {
      result = call();
    } while (result < 0 && errno == EINTR);
    return result;
  }

  static sigset_t HeldSignals() {
    sigset_t set;
    ::sigemptyset(&set);
    for (const int signal_number : kHeldSignals) ::sigaddset(&set, signal_number);
    return set;
  }

  // A descriptor that the process started without would otherwise be handed to a data file,
  // and the transcript would be written into it.
  static void OpenMissingStandardStreams() {
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
      if (::fcntl(descriptor, F_GETFD) < 0 && errno == EBADF) ::open("/dev/null", O_RDWR);
    }
  }

  // Gives a new file the permission bits and, where this process may, the owner of `like`.
  static HostError TakeAccessOf(int descriptor, const struct stat& like) {
    const bool other_owner = like.st_uid != ::geteuid() || like.st_gid != ::getegid();
    if (other_owner && ::geteuid() == 0 && ::fchown(descriptor, like.st_uid, like.st_gid) != 0) {
      return LastError();
    }
    if (::fchmod(descriptor, like.st_mode & 0777) != 0) return LastError();
    return {};
  }

  HostError Register(int descriptor, bool created, const char* name, HostHandle& handle) {
    TrackedFile* file = Find(-1);
    if (file == nullptr || descriptor > std::numeric_limits<HostHandle>::max()) {
      ::close(descriptor);
      return {kDosTooManyOpenFiles, EMFILE};
    }
    *file = {descriptor, false, created, Path::DirectoryOf(name)};
    handle = static_cast<HostHandle>(descriptor);
    return {};
  }

  TrackedFile* Find(int descriptor) {
    for (TrackedFile& file : open_files_) {
      if (file.descriptor == descriptor) return &file;
    }
    return nullptr;
  }

  void EndSearch() {
    if (search_stream_ != nullptr) ::closedir(search_stream_);
    search_stream_ = nullptr;
  }

  // The screen is the controlling terminal, whatever standard output is.
  static bool WriteToTerminal(std::string_view sequence) {
    const char* terminal_type = std::getenv("TERM");
    if (terminal_type == nullptr || std::strcmp(terminal_type, "dumb") == 0) return false;
    const int terminal = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) return false;
    std::size_t written = 0;
    while (written < sequence.size()) {
      const ssize_t count = ::write(terminal, sequence.data() + written, sequence.size() - written);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) break;
      written += static_cast<std::size_t>(count);
    }
    ::close(terminal);
    return written == sequence.size();
  }

  void RestoreRendition() {
    if (rendition_changed_ && WriteToTerminal(kDefaultRendition)) rendition_changed_ = false;
  }

  std::array<TrackedFile, 16> open_files_{};
  Path search_pattern_;
  Path search_skip_;
  DIR* search_stream_ = nullptr;
  bool rendition_changed_ = false;
  sigset_t mask_before_hold_{};
};

}  // namespace

Host& SystemHost() {
  static PosixHost host;
  return host;
}

}  // namespace quorvane
