#include "host/windows/folder_entries.h"

#include <array>
#include <string>
#include <string_view>

#include "host/letter_case.h"
#include "host/name_pattern.h"
#include "host/windows/scoped_handle.h"
#include "host/windows/utf8.h"
#include "host/windows/win32_error.h"

namespace quorvane {
namespace {

// What an entry is. A link (a reparse point) is what it leads to: a file, a folder, or, when it
// leads nowhere this process can reach, neither.
EntryKind KindOf(const WIN32_FIND_DATAW& entry, const wchar_t* path) {
  DWORD attributes = entry.dwFileAttributes;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    const ScopedHandle target = OpenForAttributes(path);
    if (!target.IsOpen()) return EntryKind::kOther;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(target.Get(), &information)) return EntryKind::kOther;
    attributes = information.dwFileAttributes;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::kDirectory;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryKind::kOther;
  return EntryKind::kFile;
}

void TakeName(const WIN32_FIND_DATAW& entry, FoundName& found) {
  std::array<char, 1024> name{};
  found.Assign(std::string_view(name.data(), ToUtf8(entry.cFileName, name)));
}

bool IsFolder(std::wstring_view folder_part) {
  if (folder_part.empty()) return true;
  const std::wstring folder(folder_part);
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::size_t FolderPartLength(std::wstring_view path) {
  const std::size_t separator = path.find_last_of(L"\\/:");
  return separator == std::wstring_view::npos ? 0 : separator + 1;
}

// Whether `name`, which opens, is the long name of an entry: Windows also opens a file by the
// 8.3 short name it made up. Where the long name cannot be learnt, neither can the listing.
bool IsLongNameOfAnEntry(const WideName& name, std::string_view utf8) {
  const DWORD needed = ::GetLongPathNameW(name.Get(), nullptr, 0);
  if (needed == 0) return true;
  std::wstring long_path(needed, L'\0');
  const DWORD length = ::GetLongPathNameW(name.Get(), long_path.data(), needed);
  if (length == 0 || length >= needed) return true;
  long_path.resize(length);
  const std::string long_name =
      Utf8Of(std::wstring_view(long_path).substr(FolderPartLength(long_path)));
  return EqualIgnoringCase(long_name, utf8);
}

// A folder that may be searched but not read gives an empty listing on some file systems (a
// share, a mapped Unix folder) while its entries open by name: a name that the listing did not
// show but that opens tells that the folder could not be listed, not that the name is free.
HostError ListingMissesNoName(std::span<const char* const> names, std::span<Spellings> spellings) {
  for (std::size_t i = 0; i < names.size() && i < spellings.size(); ++i) {
    if (spellings[i].total > 0) continue;
    const WideName wide(names[i]);
    if (::GetFileAttributesW(wide.Get()) != INVALID_FILE_ATTRIBUTES &&
        IsLongNameOfAnEntry(wide, names[i])) {
      return FromWin32(ERROR_ACCESS_DENIED);
    }
  }
  return {};
}

}  // namespace

HostError SurveyCurrentFolder(std::span<const char* const> names, std::span<Spellings> spellings) {
  for (Spellings& found : spellings) found = Spellings{};
  WIN32_FIND_DATAW entry{};
  const HANDLE search = ::FindFirstFileExW(L"*", FindExInfoBasic, &entry, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // Only the root folder of a drive can be without "." and "..".
    if (error != ERROR_FILE_NOT_FOUND) return FromWin32(error);
    return ListingMissesNoName(names, spellings);
  }
  std::array<char, 1024> name{};
  do {
    const std::string_view spelling(name.data(), ToUtf8(entry.cFileName, name));
    for (std::size_t i = 0; i < names.size() && i < spellings.size(); ++i) {
      if (EqualIgnoringCase(spelling, names[i])) {
        spellings[i].Add(spelling, KindOf(entry, entry.cFileName));
      }
    }
  } while (::FindNextFileW(search, &entry));
  const DWORD error = ::GetLastError();
  ::FindClose(search);
  if (error != ERROR_NO_MORE_FILES) return FromWin32(error);
  return ListingMissesNoName(names, spellings);
}

HostError FileSearch::First(const char* pattern, FoundName& found) {
  End();
  const WideName wide(pattern);
  const std::wstring_view whole(wide.Get());
  pattern_ = whole;
  folder_length_ = FolderPartLength(whole);
  WIN32_FIND_DATAW entry{};
  search_ =
      ::FindFirstFileExW(wide.Get(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (search_ == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return NoMoreFiles(error);
    // Windows names a file where the folder should be in more than one way.
    if (!IsFolder(whole.substr(0, folder_length_))) {
      return MissingFolder(error);
    }
    return FromWin32(error);
  }
  if (Wanted(entry)) {
    TakeName(entry, found);
    return {};
  }
  return Next(found);
}

HostError FileSearch::Next(FoundName& found) {
  if (search_ == INVALID_HANDLE_VALUE) return FromWin32(ERROR_NO_MORE_FILES);
  WIN32_FIND_DATAW entry{};
  while (::FindNextFileW(search_, &entry)) {
    if (Wanted(entry)) {
      TakeName(entry, found);
      return {};
    }
  }
  const HostError error = LastError();
  End();
  return error;
}

bool FileSearch::Wanted(const WIN32_FIND_DATAW& entry) const {
  const std::wstring_view pattern(pattern_);
  if (!MatchesPattern(pattern.substr(folder_length_), entry.cFileName)) return false;
  std::wstring path(pattern.substr(0, folder_length_));
  path += entry.cFileName;
  return KindOf(entry, path.c_str()) == EntryKind::kFile;
}

void FileSearch::End() {
  if (search_ != INVALID_HANDLE_VALUE) ::FindClose(search_);
  search_ = INVALID_HANDLE_VALUE;
}

}  // namespace quorvane
