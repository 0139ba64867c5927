#include "host/windows/folder_entries.h"

#include <algorithm>
#include <string_view>

#include "host/windows/utf8.h"
#include "host/windows/win32_error.h"

namespace quorvane {
namespace {

// What an entry is. A link (a reparse point) is what it leads to: a file, a folder, or, when it
// leads nowhere this process can reach, neither.
EntryKind KindOf(const WIN32_FIND_DATAW& entry, const wchar_t* path) {
  DWORD attributes = entry.dwFileAttributes;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    const HANDLE target = ::CreateFileW(
        path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (target == INVALID_HANDLE_VALUE) return EntryKind::kOther;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = ::GetFileInformationByHandle(target, &information) != 0;
    ::CloseHandle(target);
    if (!known) return EntryKind::kOther;
    attributes = information.dwFileAttributes;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::kDirectory;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryKind::kOther;
  return EntryKind::kFile;
}

wchar_t FoldAscii(wchar_t c) {
  return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

bool MatchesPattern(std::wstring_view pattern, std::wstring_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::wstring_view::npos;
  std::size_t resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == L'?' || FoldAscii(pattern[p]) == FoldAscii(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::wstring_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

void TakeName(const WIN32_FIND_DATAW& entry, FoundName& found) {
  std::array<char, 1024> name{};
  found.Assign(std::string_view(name.data(), ToUtf8(entry.cFileName, name)));
}

std::size_t FolderPartLength(std::wstring_view path) {
  const std::size_t separator = path.find_last_of(L"\\/:");
  return separator == std::wstring_view::npos ? 0 : separator + 1;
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
    return error == ERROR_FILE_NOT_FOUND ? HostError{} : FromWin32(error);
  }
  std::array<char, 1024> name{};
  do {
    const std::string_view spelling(name.data(), ToUtf8(entry.cFileName, name));
    for (std::size_t i = 0; i < names.size() && i < spellings.size(); ++i) {
      if (EqualIgnoringAsciiCase(spelling, names[i])) {
        spellings[i].Add(spelling, KindOf(entry, entry.cFileName));
      }
    }
  } while (::FindNextFileW(search, &entry));
  const DWORD error = ::GetLastError();
  ::FindClose(search);
  return error == ERROR_NO_MORE_FILES ? HostError{} : FromWin32(error);
}

HostError FileSearch::First(const char* pattern, FoundName& found) {
  End();
  const WideName wide(pattern);
  const std::wstring_view whole(wide.Get());
  whole.copy(pattern_.data(), pattern_.size() - 1);
  pattern_[std::min(whole.size(), pattern_.size() - 1)] = L'\0';
  folder_length_ = FolderPartLength(whole);
  WIN32_FIND_DATAW entry{};
  search_ =
      ::FindFirstFileExW(wide.Get(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (search_ == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return {kDosNoMoreFiles, static_cast<int>(error)};
    return FromWin32(error);
  }
  if (Wanted(entry)) {
    TakeName(entry, found);
    return {};
  }
  return Next(found);
}

HostError FileSearch::Next(FoundName& found) {
  if (search_ == INVALID_HANDLE_VALUE) return {kDosNoMoreFiles, ERROR_NO_MORE_FILES};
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
  const std::wstring_view pattern(pattern_.data());
  if (!MatchesPattern(pattern.substr(folder_length_), entry.cFileName)) return false;
  std::array<wchar_t, 2048> path{};
  pattern.substr(0, folder_length_).copy(path.data(), folder_length_);
  std::wstring_view(entry.cFileName).copy(path.data() + folder_length_, MAX_PATH);
  return KindOf(entry, path.data()) == EntryKind::kFile;
}

void FileSearch::End() {
  if (search_ != INVALID_HANDLE_VALUE) ::FindClose(search_);
  search_ = INVALID_HANDLE_VALUE;
}

}  // namespace quorvane
