// The names in a folder: searches for files by pattern, and the survey of the entries that
// carry given names in any letter case.
#pragma once

#include <span>

#include "host/dos/directory_search.h"
#include "host/dos/folder_path.h"
#include "host/file_system.h"

namespace quorvane::dos {

class FileSearch {
 public:
  HostError First(const DosPath& pattern, FoundName& found);
  HostError Next(FoundName& found);

 private:
  DirectorySearch search_;
  bool started_ = false;
};

HostError SurveyFolder(const FolderPath& folder, std::span<const char* const> names,
                       std::span<Spellings> spellings);

}  // namespace quorvane::dos
