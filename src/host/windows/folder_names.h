// The entries of a folder as the survey and the search of file_system.h see them. Names are
// compared with the long name of each entry only: Windows also matches a name or pattern against
// the 8.3 short names it makes up, which a DOS program of this name never saw.
#pragma once

#include <span>
#include <string>

#include "host/file_system.h"
#include "host/windows/win32.h"

namespace quorvane {

// In one pass over the current folder, every entry named like one of `names` but for ASCII
// letter case. A folder without a single entry is empty; any other failure to list it is
// reported, and so is a listing that misses a name which opens all the same.
HostError SurveyCurrentFolder(std::span<const char* const> names, std::span<Spellings> spellings);

// A search for regular files whose long names match a pattern: `?` one character, `*` any run,
// ASCII letters without regard to case.
class FileSearch {
 public:
  FileSearch() = default;
  FileSearch(const FileSearch&) = delete;
  FileSearch& operator=(const FileSearch&) = delete;
  ~FileSearch() { End(); }

  // 18 when nothing matches, 3 when the pattern's folder does not exist.
  HostError First(const char* pattern, FoundName& found);
  HostError Next(FoundName& found);
  // Ends the latest search, if any.
  void End();

 private:
  bool Wanted(const WIN32_FIND_DATAW& entry) const;

  HANDLE search_ = INVALID_HANDLE_VALUE;
  std::wstring pattern_;
  std::size_t folder_length_ = 0;  // of the pattern's folder part, through its last separator
};

}  // namespace quorvane
