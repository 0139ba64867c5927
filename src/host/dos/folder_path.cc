#include "host/dos/folder_path.h"

#include "host/dos/directory_search.h"
#include "host/dos/errors.h"
#include "host/letter_case.h"

namespace quorvane::dos {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

}  // namespace

HostError FolderPath::Enter(const char* folder) {
  std::size_t length = 0;
  while (folder[length] != '\0') ++length;
  if (length == 0 || length + 2 > prefix_.size()) return MissingFolder(kDosPathNotFound);
  FolderPath entered;
  for (std::size_t i = 0; i < length; ++i) entered.prefix_[i] = folder[i];
  entered.length_ = length;
  if (!IsSeparator(folder[length - 1])) entered.prefix_[entered.length_++] = '\\';
  // Any entry at all, or none in an existing folder, shows that the folder is there; a file
  // in the folder's place, a missing path and a missing drive do not. A drive that cannot be
  // read (no diskette in it, the door open) is said as DOS says it.
  DirectorySearch probe;
  FoundEntry entry;
  const DosPath pattern = entered.Join("*.*");
  const std::uint16_t error = probe.First(pattern.data(), kAnyEntryAttributes, entry);
  if (error != 0 && error != kDosNoMoreFiles && error != kDosFileNotFound) {
    const HostError failure = FromDos(error);
    return failure.code == error ? MissingFolder(error) : failure;
  }
  *this = entered;
  return {};
}

DosPath FolderPath::Join(const char* name) const {
  DosPath path{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < length_ && at + 1 < path.size(); ++i) path[at++] = prefix_[i];
  for (std::size_t i = 0; name[i] != '\0' && at + 1 < path.size(); ++i) path[at++] = name[i];
  path[at] = '\0';
  return path;
}

std::uint8_t FolderPath::DriveNumber() const {
  if (length_ >= 2 && prefix_[1] == ':') {
    const auto letter = static_cast<std::uint8_t>(UpperCase(prefix_[0]));
    if (letter >= 'A' && letter <= 'Z') return static_cast<std::uint8_t>(letter - 'A' + 1);
  }
  return 0;
}

}  // namespace quorvane::dos
