#include "host/windows/folder_names.h"

// Declared over windows.h.
#include <ntdef.h>
#include <winioctl.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "host/letter_case.h"
#include "host/name_pattern.h"
#include "host/windows/scoped_handle.h"
#include "host/windows/utf8.h"
#include "host/windows/errors.h"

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

// A path as the system resolves it, links and all, without the long form's \\?\ in front;
// empty where the system cannot say.
std::wstring FinalPath(HANDLE handle) {
  const DWORD needed = ::GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED);
  if (needed == 0) return {};
  std::wstring path(needed, L'\0');
  const DWORD length =
      ::GetFinalPathNameByHandleW(handle, path.data(), needed, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= needed) return {};
  path.resize(length);
  if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + path.substr(8);
  if (path.starts_with(L"\\\\?\\")) return path.substr(4);
  return path;
}

std::wstring FinalPathOf(const wchar_t* name) {
  const ScopedHandle opened = OpenForAttributes(name);
  return opened.IsOpen() ? FinalPath(opened.Get()) : std::wstring();
}

void Assign(FoundName& found, std::wstring_view wide) {
  std::array<char, 1024> name{};
  found.Assign(std::string_view(name.data(), ToUtf8(wide, name)));
}

// What a symbolic link or a mount point (a junction) says it leads to, as it was made.
std::wstring ReparseTarget(const wchar_t* name) {
  const ScopedHandle link(::CreateFileW(
      name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  alignas(REPARSE_DATA_BUFFER) std::array<std::byte, MAXIMUM_REPARSE_DATA_BUFFER_SIZE> area{};
  DWORD size = 0;
  if (!link.IsOpen() ||
      !::DeviceIoControl(link.Get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, area.data(),
                         static_cast<DWORD>(area.size()), &size, nullptr)) {
    return {};
  }
  const auto* data = reinterpret_cast<const REPARSE_DATA_BUFFER*>(area.data());
  const bool symbolic = data->ReparseTag == IO_REPARSE_TAG_SYMLINK;
  const WCHAR* names = symbolic ? data->SymbolicLinkReparseBuffer.PathBuffer
                                : data->MountPointReparseBuffer.PathBuffer;
  const USHORT offset = symbolic ? data->SymbolicLinkReparseBuffer.PrintNameOffset
                                 : data->MountPointReparseBuffer.PrintNameOffset;
  const USHORT length = symbolic ? data->SymbolicLinkReparseBuffer.PrintNameLength
                                 : data->MountPointReparseBuffer.PrintNameLength;
  const auto start =
      static_cast<std::size_t>(reinterpret_cast<const std::byte*>(names) - area.data());
  const std::size_t end = start + offset + length;
  if (end > size) return {};
  return std::wstring(names + offset / sizeof(WCHAR), length / sizeof(WCHAR));
}

// Whether the entry `entry` of the folder whose resolved path is `folder` is a link, and where
// it leads where that can be read. A symbolic link or a mount point of Windows's own is a
// reparse point with that tag (other reparse points, such as deduplicated or cloud files, are
// files). A link that the file system follows by itself (a Linux symbolic link under wine, which
// looks like a plain file) shows as an entry whose resolved path is not its own name.
bool IsLink(const WIN32_FIND_DATAW& entry, std::wstring_view folder, FoundName& target) {
  if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      (entry.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
       entry.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT)) {
    std::wstring leads_to = ReparseTarget(entry.cFileName);
    if (leads_to.empty()) leads_to = FinalPathOf(entry.cFileName);
    Assign(target, leads_to);
    return true;
  }
  if (folder.empty()) return false;
  const std::wstring resolved = FinalPathOf(entry.cFileName);
  std::wstring own(folder);
  if (!own.ends_with(L'\\')) own += L'\\';
  own += entry.cFileName;
  if (resolved.empty() || EqualIgnoringCase(Utf8Of(resolved), Utf8Of(own))) return false;
  Assign(target, resolved);
  return true;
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
  std::wstring folder;  // resolved once an entry is wanted
  bool folder_resolved = false;
  do {
    const std::string_view spelling(name.data(), ToUtf8(entry.cFileName, name));
    for (std::size_t i = 0; i < names.size() && i < spellings.size(); ++i) {
      if (!EqualIgnoringCase(spelling, names[i])) continue;
      Spellings::Entry* const added = spellings[i].Add(spelling, KindOf(entry, entry.cFileName));
      if (added == nullptr) continue;
      if (!folder_resolved) {
        folder = FinalPathOf(L".");
        folder_resolved = true;
      }
      added->link = IsLink(entry, folder, added->target);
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
