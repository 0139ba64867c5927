#include "host/dos/folder_names.h"

#include <cstdint>
#include <string_view>

#include "host/dos/errors.h"
#include "host/letter_case.h"

namespace quorvane::dos {
namespace {

// Nothing (more) found is 18 whichever way DOS says it.
HostError SearchError(std::uint16_t error) {
  if (error == kDosFileNotFound || error == kDosNoMoreFiles) return NoMoreFiles(error);
  return FromDos(error);
}

}  // namespace

HostError FileSearch::First(const DosPath& pattern, FoundName& found) {
  started_ = false;
  FoundEntry entry;
  if (const std::uint16_t error = search_.First(pattern.data(), kFileAttributes, entry)) {
    return SearchError(error);
  }
  started_ = true;
  found.Assign(entry.name.data());
  return {};
}

HostError FileSearch::Next(FoundName& found) {
  // After a failed First or a finished search this answers without asking DOS to continue.
  if (!started_) return NoMoreFiles(0);
  FoundEntry entry;
  if (const std::uint16_t error = search_.Next(entry)) {
    started_ = false;
    return SearchError(error);
  }
  found.Assign(entry.name.data());
  return {};
}

HostError SurveyFolder(const FolderPath& folder, std::span<const char* const> names,
                       std::span<Spellings> spellings) {
  for (Spellings& spelling : spellings) spelling = {};
  const DosPath pattern = folder.Join("*.*");
  DirectorySearch search;
  FoundEntry entry;
  std::uint16_t error = search.First(pattern.data(), kAnyEntryAttributes, entry);
  while (error == 0) {
    const std::string_view name(entry.name.data());
    for (std::size_t i = 0; i < names.size() && i < spellings.size(); ++i) {
      if (EqualIgnoringCase(name, names[i])) {
        const bool directory = (entry.attributes & kDirectoryAttribute) != 0;
        spellings[i].Add(name, directory ? EntryKind::kDirectory : EntryKind::kFile);
      }
    }
    error = search.Next(entry);
  }
  // Running out of entries is the normal end, so a folder without a match succeeds with empty
  // lists; after another error the lists may be partly filled.
  if (error == kDosFileNotFound || error == kDosNoMoreFiles) return {};
  return FromDos(error);
}

}  // namespace quorvane::dos
