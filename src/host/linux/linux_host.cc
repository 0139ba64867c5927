// The host on Linux. It is Linux's own, not POSIX's: it lists folders with getdents64, tells
// a file in use by a lease (another program's from the kernel's table of locks) or an OFD lock,
// holds signals through rt_sigprocmask and a signalfd, renames with renameat2 and reads inode
// flags and mounts through statx.
//
// DOS sharing modes have no counterpart here: the host reports DOS version 5; "deny all" is
// given what can be told (another process holding the file open or locked), the other sharing
// bits no effect. Letter case: a name's last component that does not exist as spelled stands
// for an entry that differs from it only in ASCII letter case.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <utility>

#include "host/handle_table.h"
#include "host/kept_output.h"
#include "host/linux/ecma48.h"
#include "host/linux/errors.h"
#include "host/linux/exclusive_rename.h"
#include "host/linux/file_access.h"
#include "host/linux/file_identity.h"
#include "host/linux/folder_lock.h"
#include "host/linux/folder_names.h"
#include "host/linux/held_requests.h"
#include "host/linux/inode_flags.h"
#include "host/linux/lease_table.h"
#include "host/linux/log_file.h"
#include "host/linux/scoped_fd.h"
#include "host/linux/screen.h"
#include "host/linux/time_zone.h"
#include "host/linux/transfers.h"
#include "host/name_pattern.h"
#include "host/system_host.h"

namespace quorvane {
namespace {

// Makes the entries of the directory open as `descriptor` durable. Some file systems cannot
// sync a directory at all.
int SyncOpenDirectory(int descriptor) {
  const int error = ::fsync(descriptor) == 0 ? 0 : errno;
  return IsOneOf(error, {EINVAL, EBADF}) ? 0 : error;
}

int SyncDirectory(const char* directory) {
  const ScopedFd descriptor(::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!descriptor.IsOpen()) return errno;
  return SyncOpenDirectory(descriptor.Get());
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

// Non-blocking, so that a FIFO or device in the way cannot hold the open.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Anything but a regular file is refused. The one look at a file just opened: what it tells
// serves every later question of the open file.
HostError RequireRegularFile(int descriptor, FileFacts& facts) {
  if (ReadFileFacts(descriptor, "", facts) == 0 && S_ISREG(facts.status.st_mode)) return {};
  return FromErrno(S_ISDIR(facts.status.st_mode) ? EISDIR : EACCES);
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

// A program that holds a file for a moment only (a backup or an indexer reading a file that has
// just changed, another check of this folder) lets go soon: a file counts as in use once it has
// been so for about two seconds, as the Windows host waits for such a program.
class Patience {
 public:
  // Waits a little longer, each time longer; false once the two seconds are over.
  bool WaitMore() {
    if (waited_ >= kPatienceNanoseconds) return false;
    const timespec moment{0, pause_};
    ::nanosleep(&moment, nullptr);
    waited_ += pause_;
    pause_ = std::min(2 * pause_, 250'000'000L);
    return true;
  }

 private:
  static constexpr long kPatienceNanoseconds = 2'000'000'000;
  long pause_ = 10'000'000;
  long waited_ = 0;
};

// Whether an open would start to break another program's lease: a write lease by any open, a
// read lease by one for writing; and whether a lease shows that another program has the file
// open, which "deny all" refuses.
bool WouldBreakLease(HeldLease lease, FileAccess access, bool deny_all) {
  switch (lease) {
    case HeldLease::kWrite:
      return true;
    case HeldLease::kRead:
      return deny_all || access != FileAccess::kRead;
    case HeldLease::kNone:
    case HeldLease::kUnknown:
      return false;
  }
  return false;
}

// Whether this process may open one more file: a descriptor number free below its limit,
// taken for a moment.
bool HasFreeDescriptor() {
  const ScopedFd spare(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
  return spare.IsOpen() || errno != EMFILE;
}

// The largest file this process may write (ulimit -f).
std::uint64_t FileSizeLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return limit.rlim_cur;
}

// Apart from the host, whose members do not all start as zeroes: zeroed memory, which the
// binary does not carry.
constinit std::array<unsigned char, ZoneFile::kLargestFile> zone_file_area{};

class LinuxHost final : public Host {
 public:
  constexpr LinuxHost() = default;

  void MakeReady() {
    if (ready_) return;
    ready_ = true;
    OccupyMissingStandardStreams();
    // A closed reader and a file-size limit make writes fail instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
  }

  HostError EnterFolder(const char* folder) override {
    if (::chdir(folder) != 0) return MissingFolder(errno);
    return {};
  }

  HostError RememberStartFolder() override {
    start_folder_ = ScopedFd(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!start_folder_.IsOpen()) return LastError();
    return {};
  }

  // Closing the folder lets go of its lock.
  HostError LeaveFolder() override {
    EndSearch();
    if (folder_ >= 0) ::close(folder_);
    folder_ = -1;
    folder_locked_ = false;
    folder_looked_at_ = false;
    survey_ = FolderSurvey();
    model_ = 0;
    if (::fchdir(start_folder_.Get()) != 0) return LastError();
    return {};
  }

  HostError LockFolder(LockRequest request, LockState& state) override {
    if (folder_locked_) {
      state = LockState::kHeld;
      return {};
    }
    if (folder_ < 0) folder_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened cannot be listed either; the survey reports that.
    if (folder_ < 0) {
      state = LockState::kNotKept;
      return {};
    }
    const HostError result = TakeFolderLock(folder_, request, state);
    folder_locked_ = state == LockState::kHeld;
    return result;
  }

  HostError SurveyFolder(std::span<const char* const> names,
                         std::span<Spellings> spellings) override {
    return survey_.Take(folder_, names, spellings);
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
    if (*pattern == '\0') return NoMoreFiles();
    if (search_stream_ == nullptr) {
      search_stream_ = ::opendir(Path::DirectoryOf(pattern).Get());
      if (search_stream_ == nullptr) {
        const HostError error = MissingFolder(errno);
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
    const HostError error = errno != 0 ? LastError() : NoMoreFiles();
    EndSearch();
    return error;
  }

  HostError RenameFile(const char* old_name, const char* new_name) override {
    const Path source = survey_.Resolve(old_name);
    if (survey_.ExistsInAnyCase(new_name)) return FromErrno(EEXIST);
    if (const int error = SyncFileNamed(source.Get())) return FromErrno(error);
    if (const int error = RenameWithoutReplacing(
            source.Get(), new_name, [&] { return survey_.ExistsInAnyCase(new_name); })) {
      return FromErrno(error);
    }
    survey_.Renamed(source.Get(), new_name);
    // Best effort: the close of the file created next in this folder syncs it and reports.
    const Path new_directory = Path::DirectoryOf(new_name);
    const Path old_directory = Path::DirectoryOf(source.Get());
    SyncFolder(new_directory.Get());
    if (std::strcmp(new_directory.Get(), old_directory.Get()) != 0) SyncFolder(old_directory.Get());
    return {};
  }

  HostError RemoveFile(const char* name) override {
    const Path resolved = survey_.Resolve(name);
    if (::unlink(resolved.Get()) != 0) return LastError();
    survey_.Removed(resolved.Get());
    SyncFolder(Path::DirectoryOf(resolved.Get()).Get());
    return {};
  }

  HostError IsSameFile(HostHandle handle, const char* name, bool& same) override {
    same = false;
    OpenedFile* file = Find(handle);
    if (file == nullptr) return FromErrno(EBADF);
    if (const int error = NamesOpenFile(*file, survey_.Resolve(name).Get(), same)) {
      return FromErrno(error);
    }
    return {};
  }

  HostError OpenFile(const char* name, FileAccess access, std::uint8_t sharing,
                     HostHandle& handle) override {
    const Path resolved = survey_.Resolve(name);
    const bool deny_all = (sharing & 0x70) == kDosDenyAll;
    Patience patience;
    for (;;) {
      ScopedFd descriptor;
      FileFacts facts;
      const HostError error = TryOpen(resolved.Get(), access, deny_all, descriptor, facts);
      if (error.code == kDosSharingViolation && patience.WaitMore()) continue;
      if (error) return error;
      return Register(std::move(descriptor), facts, false, resolved.Get(), handle);
    }
  }

  HostError CheckAccessCanBeKept(HostHandle model, AccessCheck& check) override {
    OpenedFile* file = Find(model);
    if (file == nullptr) return FromErrno(EBADF);
    FileFacts elsewhere;
    int folder_error = 0;
    const FileFacts* folder = Facts(file->directory.Get(), elsewhere, folder_error);
    if (const int error = CheckOwnershipCanBeKept(*file, *folder, folder_error, check)) {
      return FromErrno(error);
    }
    return {};
  }

  HostError CreateFile(const char* name, CreateMode mode, FileAccess access,
                       const HostHandle* access_like, HostHandle& handle) override {
    if (mode == CreateMode::kNew && survey_.ExistsInAnyCase(name)) return FromErrno(EEXIST);
    const Path target = mode == CreateMode::kNew ? Path(name) : survey_.Resolve(name);
    if (access_like != nullptr) {
      const OpenedFile* file = Find(*access_like);
      if (file == nullptr) return FromErrno(EBADF);
      if (const int error = ReadModel(*access_like, file->descriptor)) return FromErrno(error);
    }
    const int flags =
        OpenFlags(access) | O_CREAT | kOpenFlags | (mode == CreateMode::kNew ? O_EXCL : O_TRUNC);
    ScopedFd descriptor(RetryOnInterrupt([&] {
      return ::open(target.Get(), flags,
                    access_like != nullptr ? model_access_.CreationMode() : 0666);
    }));
    if (!descriptor.IsOpen()) return LastError();
    if (mode == CreateMode::kNew) survey_.Created(target.Get());
    FileFacts facts;
    HostError error = RequireRegularFile(descriptor.Get(), facts);
    if (!error && access_like != nullptr) {
      if (const int failure = model_access_.ApplyTo(descriptor.Get(), facts.status)) {
        error = FromErrno(failure);
      }
    }
    if (!error) error = Register(std::move(descriptor), facts, true, target.Get(), handle);
    if (!error && access_like != nullptr) Find(handle)->access_like = *access_like;
    // An exclusive create made the file: on failure it goes again, and where it cannot, it stays
    // open under `handle` for the caller to take back as a file it made.
    if (error && mode == CreateMode::kNew) {
      if (::unlink(target.Get()) == 0) {
        survey_.Removed(target.Get());
      } else if (descriptor.IsOpen()) {
        Register(std::move(descriptor), facts, true, target.Get(), handle);
      }
    }
    return error;
  }

  HostError CloseFile(HostHandle handle) override {
    OpenedFile* file = Find(handle);
    if (file == nullptr) return FromErrno(EBADF);
    const int descriptor = file->descriptor;
    HostError result = KeepAccessAfterWrites(*file);
    if (!result && file->written && ::fsync(descriptor) != 0) result = LastError();
    // close() releases the descriptor even when it fails; it is never retried.
    if (::close(descriptor) != 0 && !result && errno != EINTR) result = LastError();
    if (file->created && !result) {
      if (const int error = SyncFolder(file->directory.Get())) result = FromErrno(error);
    }
    open_files_.Remove(handle);
    return result;
  }

  // A file's position is the table's: its reads and writes say where they start.
  HostError SeekFile(HostHandle handle, std::uint32_t position) override {
    if (OpenedFile* file = Find(handle)) {
      file->position = position;
      return {};
    }
    if (::lseek(DescriptorOf(handle), static_cast<off_t>(position), SEEK_SET) < 0) {
      return LastError();
    }
    return {};
  }

  // From the latest look at the file where this process has written nothing since.
  HostError FileLength(HostHandle handle, std::uint32_t& length) override {
    const OpenedFile* file = Find(handle);
    off_t size = file != nullptr ? file->seen_length : -1;
    if (size < 0) {
      struct stat status {};
      if (::fstat(DescriptorOf(handle), &status) != 0) return LastError();
      size = status.st_size;
    }
    length = static_cast<std::uint32_t>(
        std::min<off_t>(size, std::numeric_limits<std::uint32_t>::max()));
    return {};
  }

  HostError ReadFile(HostHandle handle, std::span<std::byte> buffer,
                     std::size_t& transferred) override {
    OpenedFile* file = Find(handle);
    if (file == nullptr) {
      return ReadFully(DescriptorOf(handle), kStreamPosition, buffer, transferred);
    }
    const HostError error = ReadFully(file->descriptor, file->position, buffer, transferred);
    file->position += static_cast<off_t>(transferred);
    return error;
  }

  HostError WriteFile(HostHandle handle, std::span<const std::byte> bytes,
                      std::size_t& transferred) override {
    if (handle == STDOUT_FILENO && kept_output_.Keep(bytes)) {
      transferred = bytes.size();
      return {};
    }
    OpenedFile* file = Find(handle);
    if (file == nullptr) {
      return WriteFully(DescriptorOf(handle), kStreamPosition, bytes, transferred);
    }
    file->written = true;
    open_files_.ForEach([](OpenedFile& open_file) { open_file.seen_length = -1; });
    const HostError error = WriteFully(file->descriptor, file->position, bytes, transferred);
    file->position += static_cast<off_t>(transferred);
    return error;
  }

  HostHandle StandardHandle(StandardStream stream) override {
    return stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
  }

  bool IsReaderGone(int cause) override { return cause == EPIPE; }

  std::string_view InterfaceLineEnd() override { return "\n"; }

  int DosMajorVersion() override { return 5; }

  const char* DescribeError(int cause) override { return std::strerror(cause); }

  // Root may fill the blocks kept back for the administrator too.
  HostError FreeSpace(SpaceLeft& space) override {
    struct statvfs status {};
    if (::statvfs(".", &status) != 0) return LastError();
    const auto blocks = ::geteuid() == 0 ? status.f_bfree : status.f_bavail;
    space.bytes = static_cast<std::uint64_t>(blocks) * status.f_frsize;
    space.allocation_unit = static_cast<std::uint32_t>(status.f_frsize);
    return {};
  }

  HostError CheckFolderWritable() override {
    if (::faccessat(AT_FDCWD, ".", W_OK | X_OK, AT_EACCESS) != 0) return LastError();
    return {};
  }

  HostError CheckUpgradeLimits(HostHandle data_file, LimitsAsked asked,
                               UpgradeLimits& limits) override {
    const OpenedFile* file = Find(data_file);
    if (file == nullptr) return FromErrno(EBADF);
    limits = {};
    limits.too_few_descriptors = !HasFreeDescriptor();
    limits.file_size_limit = FileSizeLimit();
    // The data file as its open found it, the folder as the run found it.
    const InodeFacts& data = file->opened.inode;
    int folder_error = 0;
    const InodeFacts& folder = FolderFacts(folder_error).inode;
    limits.data_file_mounted = IsMountedApart(data, folder);
    if (asked == LimitsAsked::kDescriptors) return {};
    limits.data_file_frozen = data.frozen;
    limits.folder_frozen = folder.frozen;
    struct statvfs status {};
    if (::statvfs(".", &status) != 0) return LastError();
    // A file system that counts no entries (f_files 0) has room for any number of them.
    const auto free_entries = ::geteuid() == 0 ? status.f_ffree : status.f_favail;
    limits.no_free_entry = status.f_files != 0 && free_entries == 0;
    return {};
  }

  HostError Today(CalendarDate& today, FoundName& zone_file) override {
    if (const HostError error = zone_.Load(zone_file)) return error;
    ClockTime time{};
    zone_.ToLocal(std::time(nullptr), today, time);
    return {};
  }

  HostError LocalTime(CalendarDate& date, ClockTime& time) override {
    // A zone that cannot be loaded leaves UTC, as the C library has it: the log's stamp is no
    // data, and a run that needed the day has refused the zone already.
    FoundName zone_file;
    zone_.Load(zone_file);
    zone_.ToLocal(std::time(nullptr), date, time);
    return {};
  }

  HostError OpenLogFile(const char* name, HostHandle& handle) override {
    ScopedFd descriptor(OpenLog(name));
    if (!descriptor.IsOpen()) return LastError();
    return Register(std::move(descriptor), FileFacts(), false, name, handle);
  }

  HostError LockLog(HostHandle handle) override {
    const OpenedFile* file = Find(handle);
    if (file == nullptr) return FromErrno(EBADF);
    return LockWholeLog(file->descriptor);
  }

  HostError AppendToLog(HostHandle handle, std::span<const std::byte> bytes) override {
    const OpenedFile* file = Find(handle);
    if (file == nullptr) return FromErrno(EBADF);
    std::size_t written = 0;
    return WriteFully(file->descriptor, kStreamPosition, bytes, written);
  }

  void UnlockLog(HostHandle handle) override {
    if (const OpenedFile* file = Find(handle)) UnlockWholeLog(file->descriptor);
  }

  void ClearScreen(std::uint8_t text_attribute) override {
    ControllingTerminal terminal;
    if (!terminal.IsOpen()) return;
    ControlSequence area;
    if (terminal.Write(ScreenClearSequence(text_attribute, area))) rendition_changed_ = true;
  }

  void HoldInterruptions() override {
    held_requests_.Hold();
    kept_output_.Start();
  }

  HostError ReleaseInterruptions() override {
    // The kept lines go out as the reader takes them; a request that comes while they wait on a
    // stuck reader, or that came before, ends the process after the terminal's colours. Where it
    // does not (ignored, or blocked since the start), the lines it cut short are a failure.
    const int error = WriteAsTaken(STDOUT_FILENO, kept_output_.Stop(),
                                   [&] { return held_requests_.AwaitWritable(STDOUT_FILENO); });
    // While requests are held, a terminal stopped by its user (XOFF) must not hold the colours'
    // write: they go back only where the terminal takes them at once.
    if (held_requests_.AnyPending()) RestoreRendition(TerminalWait::kNever);
    held_requests_.Release();
    if (IsOutOfRoom(error)) return NotAFailure(error);
    return error == 0 ? HostError{} : FromErrno(error);
  }

  void RestoreScreen() override { RestoreRendition(); }

  void WaitBeforeOwnWindowCloses() override {}

 private:
  struct OpenedFile : HeldFile {
    bool written = false;
    bool created = false;
    off_t position = 0;  // where the next read or write starts
    // The length that the latest look at the file saw, until this process writes to a file;
    // -1 for none.
    off_t seen_length = -1;
    Path directory;
    HostHandle access_like = 0;  // the file whose access this one was given; 0 (no handle) for none
  };

  // A descriptor that the process started without would otherwise be handed to a data file,
  // and the transcript would be written into it. Where /dev/null is missing, the root folder
  // opened as a path holds the number: nothing can be written through it. One look for all
  // three: poll marks a descriptor that is not open (POLLNVAL) and waits for none.
  static void OccupyMissingStandardStreams() {
    std::array<pollfd, 3> streams{
        {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}}};
    if (::poll(streams.data(), streams.size(), 0) < 0) return;
    // The lowest free number is taken first, so they are filled in the order of their numbers.
    for (const pollfd& stream : streams) {
      if ((stream.revents & POLLNVAL) == 0) continue;
      if (::open("/dev/null", O_RDWR) < 0) ::open("/", O_PATH);
    }
  }

  // A write clears what it may of a file's access (set-ID bits, capabilities); what the file
  // ends with is compared with its model once more, which is still open for it: as it was
  // read for the create, unless another create has read another model since.
  HostError KeepAccessAfterWrites(const OpenedFile& file) {
    if (file.access_like == 0 || !file.written) return {};
    const OpenedFile* model_file = Find(file.access_like);
    if (model_file == nullptr) return FromErrno(EBADF);
    if (model_ != file.access_like) {
      if (const int error = ReadModel(file.access_like, model_file->descriptor)) {
        return FromErrno(error);
      }
    }
    if (const int error = model_access_.KeepAfterWrites(file.descriptor)) return FromErrno(error);
    return {};
  }

  // Makes the data of the file named `name` durable before a rename gives it another name: a
  // new name that reached the disk before them would, after a power cut, name a file without
  // them (ext4 and btrfs keep no order between the two for a rename that replaces nothing).
  // Through the descriptor this process holds for the file; a file it does not hold is one it
  // has synced so before (the undo's rename back) or none of its own.
  int SyncFileNamed(const char* name) {
    struct stat named {};
    if (::fstatat(AT_FDCWD, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    int descriptor = -1;
    open_files_.ForEach([&](const OpenedFile& file) {
      const struct stat& held = file.opened.status;
      if (descriptor < 0 && file.opened.inode.known && held.st_dev == named.st_dev &&
          held.st_ino == named.st_ino) {
        descriptor = file.descriptor;
      }
    });
    // Some file systems cannot sync a file at all.
    if (descriptor < 0 || ::fsync(descriptor) == 0 || errno == EINVAL) return 0;
    return errno;
  }

  // Reads the access of the file open under `handle` as the model of what is created next;
  // until it is read whole, no file is the model.
  int ReadModel(HostHandle handle, int descriptor) {
    model_ = 0;
    if (const int error = model_access_.Read(descriptor)) return error;
    model_ = handle;
    if (OpenedFile* file = Find(handle)) file->seen_length = model_access_.Length();
    return 0;
  }

  // One try at opening `name`, which finds another program that has it in use (32).
  static HostError TryOpen(const char* name, FileAccess access, bool deny_all, ScopedFd& descriptor,
                           FileFacts& facts) {
    if (WouldBreakLease(FindLease(name), access, deny_all)) return InUseElsewhere();
    descriptor =
        ScopedFd(RetryOnInterrupt([&] { return ::open(name, OpenFlags(access) | kOpenFlags); }));
    // An open that does not wait fails so only on a lease that it has started to break: one
    // that the table of locks did not show.
    if (!descriptor.IsOpen()) return errno == EWOULDBLOCK ? InUseElsewhere() : LastError();
    if (const HostError error = RequireRegularFile(descriptor.Get(), facts)) return error;
    if (deny_all && IsInUseElsewhere(descriptor.Get())) return InUseElsewhere();
    return {};
  }

  // Takes an open descriptor into the table, which owns it from then on until CloseFile.
  HostError Register(ScopedFd descriptor, const FileFacts& facts, bool created, const char* name,
                     HostHandle& handle) {
    if (!open_files_.Add({{descriptor.Get(), facts, 0, false},
                          false,
                          created,
                          0,
                          facts.inode.known ? facts.status.st_size : -1,
                          Path::DirectoryOf(name),
                          0},
                         handle)) {
      return FromErrno(EMFILE);
    }
    descriptor.Release();
    return {};
  }

  OpenedFile* Find(HostHandle handle) { return open_files_.Find(handle); }

  // The current folder, looked at once while the run is in it: its owner, sticky bit, mount and
  // flags are asked for by more than one check.
  const FileFacts& FolderFacts(int& error) {
    if (!folder_looked_at_) {
      folder_error_ = ReadFileFacts(folder_ >= 0 ? folder_ : AT_FDCWD, "", folder_facts_);
      folder_looked_at_ = true;
    }
    error = folder_error_;
    return folder_facts_;
  }

  // The facts of `directory`: the current folder's as above, another's looked at into
  // `elsewhere`.
  const FileFacts* Facts(const char* directory, FileFacts& elsewhere, int& error) {
    if (std::strcmp(directory, ".") == 0) return &FolderFacts(error);
    error = ReadFileFacts(AT_FDCWD, directory, elsewhere);
    return &elsewhere;
  }

  // The standard streams keep their descriptor numbers, below every handle of the table.
  int DescriptorOf(HostHandle handle) {
    if (handle == STDOUT_FILENO || handle == STDERR_FILENO) return handle;
    const OpenedFile* file = Find(handle);
    return file == nullptr ? -1 : file->descriptor;
  }

  void EndSearch() {
    if (search_stream_ != nullptr) ::closedir(search_stream_);
    search_stream_ = nullptr;
  }

  void RestoreRendition(TerminalWait wait = TerminalWait::kAsLong) {
    if (!rendition_changed_) return;
    ControllingTerminal terminal(wait);
    if (terminal.Write(kDefaultRendition)) rendition_changed_ = false;
  }

  // The current folder is held open from LockFolder on: its syncs take that descriptor instead
  // of opening it again.
  int SyncFolder(const char* directory) const {
    if (folder_ < 0 || std::strcmp(directory, ".") != 0) return SyncDirectory(directory);
    return SyncOpenDirectory(folder_);
  }

  // What every run writes in full comes first, then the arrays that a run uses only the start
  // of: a run writes to few pages of the host.
  bool ready_ = false;
  bool rendition_changed_ = false;
  bool folder_locked_ = false;
  bool folder_looked_at_ = false;
  int folder_ = -1;  // the current folder, held open (and locked) from LockFolder on
  int folder_error_ = 0;
  HostHandle model_ = 0;  // the handle whose access model_access_ holds; 0 for none
  DIR* search_stream_ = nullptr;
  ScopedFd start_folder_;  // where several folders are run: the folder each is found from
  HeldRequests held_requests_;
  FileFacts folder_facts_;
  AccessModel model_access_;
  LocalTimeZone zone_{zone_file_area};
  FolderSurvey survey_;
  HandleTable<OpenedFile, 16> open_files_;
  KeptOutput kept_output_;
  // Only a search writes these, and no upgrade makes one.
  Path search_pattern_;
  Path search_skip_;
};

// Built by the compiler, not at start-up: no code runs to clear it, and only the pages a run
// uses are ever written.
constinit LinuxHost system_host;

}  // namespace

Host& SystemHost() {
  system_host.MakeReady();
  return system_host;
}

std::span<const char* const> CommandWords(int argc, char* argv[]) {
  // A program may be started with no words at all, not even its name.
  if (argc <= 0) return {};
  return {argv + 1, static_cast<std::size_t>(argc - 1)};
}

}  // namespace quorvane
