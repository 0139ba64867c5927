// Names as the Linux host sees them: paths, letter case, wildcards, and the one pass over a
// folder that answers every case-blind question a run asks of it.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "host/file_system.h"

namespace quorvane {

// A name with room for a directory part of up to 79 characters and an entry name.
class Path {
 public:
  Path() = default;
  explicit Path(const char* name);

  // The directory part of `name` (through its last slash) joined with `entry`.
  static Path InDirectoryOf(const char* name, const char* entry);
  // The directory that holds `name`: "." when it names none.
  static Path DirectoryOf(const char* name);

  const char* Get() const { return bytes_.data(); }

 private:
  void Assign(const char* bytes, std::size_t length);
  void Append(const char* text);

  std::array<char, 400> bytes_{};
  std::size_t length_ = 0;
};

const char* LastComponent(const char* name);
bool HasWildcard(const char* component);
// A regular file, or a symbolic link to one.
bool IsRegularFile(const char* name);

// The case-blind answers of one pass over the current folder, kept up to date with this
// process's own renames, creates and removes, so that no later check lists the folder again.
// Another process may change the folder meanwhile; the exclusive rename and create still
// refuse an existing name as spelled, and the folder lock keeps a second upgrade out.
class FolderSurvey {
 public:
  // Lists the folder open as `folder` (the current folder when it is -1) once. A survey is of
  // one folder, and of one descriptor for it: that of its first Take.
  HostError Take(int folder, std::span<const char* const> names, std::span<Spellings> spellings);
  // Whether an entry named `name` but for letter case exists: from the survey where it asked
  // about that name, else by looking.
  bool ExistsInAnyCase(const char* name);
  // `name` as spelled when it exists so, else the existing entry it stands for, else as
  // spelled: from the survey where it holds every spelling of that name, else by looking.
  Path Resolve(const char* name);
  void Renamed(const char* from, const char* to);
  void Created(const char* name);
  void Removed(const char* name);

 private:
  // The spellings of a name as the run's later questions need them: their names alone, the
  // counts before them, so that a run writes to few pages of the host.
  struct Answer {
    Path name;
    std::uint8_t held = 0;    // how many of `spellings` are filled
    std::uint32_t total = 0;  // how many entries matched, also beyond the capacity
    std::array<FoundName, Spellings::kCapacity> spellings{};

    void Add(const char* spelling);
    void Remove(const char* spelling);
  };
  Answer* AnswerFor(const char* name);

  std::array<Answer, kMostSurveyedNames> answers_{};
  std::size_t answered_ = 0;
  bool folder_read_ = false;  // the descriptor of the folder has been read from
};

}  // namespace quorvane
