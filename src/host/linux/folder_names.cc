#include "host/linux/folder_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

#include "host/letter_case.h"
#include "host/linux/errors.h"
#include "host/linux/scoped_fd.h"
#include "host/linux/transfers.h"

namespace quorvane {

Path::Path(const char* name) { Assign(name, std::strlen(name)); }

// Keeps the slash in the prefix: "a/b" with entry "c" gives "a/c", and "b" gives just "c".
Path Path::InDirectoryOf(const char* name, const char* entry) {
  Path path;
  const char* slash = std::strrchr(name, '/');
  const std::size_t prefix = slash == nullptr ? 0 : static_cast<std::size_t>(slash - name) + 1;
  path.Assign(name, prefix);
  path.Append(entry);
  return path;
}

Path Path::DirectoryOf(const char* name) {
  const char* slash = std::strrchr(name, '/');
  if (slash == nullptr) return Path(".");
  Path path;
  // For "/x" the slash itself is the directory, so one byte stays; "a/x" gives "a".
  path.Assign(name, slash == name ? 1 : static_cast<std::size_t>(slash - name));
  return path;
}

// A text that is too long is cut, leaving room for the NUL. Append relies on length_ never passing
// size - 1, or its subtraction would wrap.
void Path::Assign(const char* bytes, std::size_t length) {
  length_ = std::min(length, bytes_.size() - 1);
  std::copy_n(bytes, length_, bytes_.begin());
  bytes_[length_] = '\0';
}

void Path::Append(const char* text) {
  const std::size_t length = std::min(std::strlen(text), bytes_.size() - 1 - length_);
  std::copy_n(text, length, bytes_.begin() + static_cast<std::ptrdiff_t>(length_));
  length_ += length;
  bytes_[length_] = '\0';
}

const char* LastComponent(const char* name) {
  const char* slash = std::strrchr(name, '/');
  return slash == nullptr ? name : slash + 1;
}

namespace {

// lstat does not follow links, so a symbolic link that points nowhere still counts as an entry.
bool EntryExists(const char* name) {
  struct stat status {};
  return ::lstat(name, &status) == 0;
}

// The entry of `name`'s directory that equals its last component but for letter case.
bool FindCaseVariant(const char* name, Path& variant) {
  const Path directory = Path::DirectoryOf(name);
  DIR* stream = ::opendir(directory.Get());
  // A directory that cannot be opened looks the same to the caller as one without a match.
  if (stream == nullptr) return false;
  const char* wanted = LastComponent(name);
  bool found = false;
  while (const dirent* entry = ::readdir(stream)) {
    if (EqualIgnoringCase(entry->d_name, wanted)) {
      // The entry belongs to the stream, so its name is copied before closedir. The first match in
      // directory order wins.
      variant = Path::InDirectoryOf(name, entry->d_name);
      found = true;
      break;
    }
  }
  ::closedir(stream);
  return found;
}

// The type from the listing spares a stat for plain files and directories; only links and file
// systems that report no type need one.
EntryKind KindOf(int folder, const char* name, unsigned char type) {
  if (type == DT_REG) return EntryKind::kFile;
  if (type == DT_DIR) return EntryKind::kDirectory;
  if (type != DT_LNK && type != DT_UNKNOWN) return EntryKind::kOther;
  // What a link points to counts; one that points nowhere is no file.
  struct stat status {};
  if (::fstatat(folder, name, &status, 0) != 0) return EntryKind::kOther;
  if (S_ISREG(status.st_mode)) return EntryKind::kFile;
  return S_ISDIR(status.st_mode) ? EntryKind::kDirectory : EntryKind::kOther;
}

std::array<char, PATH_MAX> link_target;

// Where the entry `name` of the folder open as `folder` points, when it is a symbolic link.
bool ReadLinkTarget(int folder, const char* name, unsigned char type, FoundName& target) {
  if (type != DT_LNK && type != DT_UNKNOWN) return false;
  const ssize_t length = ::readlinkat(folder, name, link_target.data(), link_target.size());
  if (length < 0) return errno != EINVAL;  // EINVAL: no link; a link unreadable is one still
  const std::string_view whole(link_target.data(), static_cast<std::size_t>(length));
  const std::size_t room = target.bytes.size() - 1;
  if (whole.size() <= room) {
    target.Assign(whole);
    return true;
  }
  constexpr std::string_view kLeftOut = "...";
  // Keeps both ends of a long target: with room for 20, a head of 8, three dots and a tail of 9.
  const std::size_t head = (room - kLeftOut.size()) / 2;
  const std::size_t tail = room - kLeftOut.size() - head;
  const std::array<std::string_view, 3> parts = {whole.substr(0, head), kLeftOut,
                                                 whole.substr(whole.size() - tail)};
  std::size_t at = 0;
  for (const std::string_view part : parts) {
    std::copy(part.begin(), part.end(), target.bytes.begin() + static_cast<std::ptrdiff_t>(at));
    at += part.size();
  }
  target.bytes[at] = '\0';
  target.length = static_cast<std::uint16_t>(at);
  return true;
}

// Large enough that a folder of a hundred thousand entries takes a few dozen reads.
alignas(8) std::array<char, 128 * 1024> listing;

// Matches the records getdents64 writes. The name runs on past its one declared byte to a NUL, so
// d_reclen, not sizeof, leads to the next record.
struct LinuxDirent {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

// Calls `visit(name, type)` for every entry of the folder open as `folder`, from the start; one
// that has been read before (`read_before`) is taken back there first.
template <typename Visit>
int ListFolder(int folder, bool read_before, Visit visit) {
  if (read_before && ::lseek(folder, 0, SEEK_SET) < 0) return errno;
  for (;;) {
    const ssize_t count =
        RetryOnInterrupt([&] { return ::getdents64(folder, listing.data(), listing.size()); });
    if (count < 0) return errno;
    if (count == 0) return 0;
    for (ssize_t offset = 0; offset < count;) {
      const auto* entry = reinterpret_cast<const LinuxDirent*>(listing.data() + offset);
      visit(static_cast<const char*>(entry->d_name), entry->d_type);
      offset += entry->d_reclen;
    }
  }
}

Path ResolveByLooking(const char* name) {
  Path resolved(name);
  if (!EntryExists(name)) FindCaseVariant(name, resolved);
  return resolved;
}

}  // namespace

bool HasWildcard(const char* component) { return std::strpbrk(component, "?*") != nullptr; }

bool IsRegularFile(const char* name) {
  struct stat status {};
  return ::stat(name, &status) == 0 && S_ISREG(status.st_mode);
}

HostError FolderSurvey::Take(int folder, std::span<const char* const> names,
                             std::span<Spellings> spellings) {
  const std::size_t count = std::min({names.size(), spellings.size(), kMostSurveyedNames});
  const ScopedFd own(folder < 0 ? ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
  if (folder < 0 && !own.IsOpen()) return LastError();
  answered_ = 0;
  for (std::size_t i = 0; i < count; ++i) spellings[i] = {};
  const int listed = folder < 0 ? own.Get() : folder;
  const int error =
      ListFolder(listed, folder >= 0 && folder_read_, [&](const char* entry, unsigned char type) {
        for (std::size_t i = 0; i < count; ++i) {
          if (!EqualIgnoringCase(entry, names[i])) continue;
          Spellings::Entry* added = spellings[i].Add(entry, KindOf(listed, entry, type));
          if (added != nullptr) added->link = ReadLinkTarget(listed, entry, type, added->target);
        }
      });
  folder_read_ = folder_read_ || folder >= 0;
  if (error != 0) return FromErrno(error);
  // Member by member: a whole Answer built first would be one more copy, on the stack.
  for (std::size_t i = 0; i < count; ++i) {
    Answer& answer = answers_[answered_++];
    answer.name = Path(names[i]);
    answer.held = spellings[i].held;
    answer.total = spellings[i].total;
    for (std::size_t j = 0; j < answer.held; ++j) {
      answer.spellings[j].Assign(spellings[i].entries[j].name.View());
    }
  }
  return {};
}

// Null means not surveyed, which differs from an answer with no spellings. A name with a slash may
// lie in another folder, so it gets none.
FolderSurvey::Answer* FolderSurvey::AnswerFor(const char* name) {
  if (std::strchr(name, '/') != nullptr) return nullptr;
  for (std::size_t i = 0; i < answered_; ++i) {
    if (EqualIgnoringCase(answers_[i].name.Get(), name)) return &answers_[i];
  }
  return nullptr;
}

bool FolderSurvey::ExistsInAnyCase(const char* name) {
  if (const Answer* answer = AnswerFor(name)) return answer->total > 0;
  Path variant;
  return EntryExists(name) || FindCaseVariant(name, variant);
}

Path FolderSurvey::Resolve(const char* name) {
  const Answer* answer = AnswerFor(name);
  if (answer == nullptr || answer->total > answer->held) return ResolveByLooking(name);
  for (std::size_t i = 0; i < answer->held; ++i) {
    if (std::strcmp(answer->spellings[i].bytes.data(), name) == 0) return Path(name);
  }
  return Path(answer->held > 0 ? answer->spellings[0].bytes.data() : name);
}

void FolderSurvey::Renamed(const char* from, const char* to) {
  // Removed first, so that a rename from "a.txt" to "A.TXT", which share one answer, leaves only
  // the new spelling.
  Removed(from);
  Created(to);
}

void FolderSurvey::Created(const char* name) {
  if (Answer* answer = AnswerFor(name)) answer->Add(name);
}

void FolderSurvey::Removed(const char* name) {
  if (Answer* answer = AnswerFor(name)) answer->Remove(name);
}

void FolderSurvey::Answer::Add(const char* spelling) {
  ++total;
  if (held < spellings.size()) spellings[held++].Assign(spelling);
}

void FolderSurvey::Answer::Remove(const char* spelling) {
  for (std::size_t i = 0; i < held; ++i) {
    if (std::strcmp(spellings[i].bytes.data(), spelling) != 0) continue;
    std::copy(spellings.begin() + static_cast<std::ptrdiff_t>(i) + 1, spellings.begin() + held,
              spellings.begin() + static_cast<std::ptrdiff_t>(i));
    --held;
    --total;
    return;
  }
}

}  // namespace quorvane
