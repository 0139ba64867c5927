/*
 * Refuses both folder changes on this host: each call leaves the folder alone, fills why_not and
 * returns null, and SystemWorld passes that reason on to the case.
 */
#include "folder_changes.h"

namespace quorvane::testing {

std::unique_ptr<FolderChange> MakeFolderUnchangeable(const std::string&, std::string& why_not) {
  why_not =
      "wine opens any folder for adding files, whatever its access; the Linux host's run of "
      "this case shows a folder that may not be changed";
  return nullptr;
}

std::unique_ptr<FolderChange> LimitSpaceIn(const std::string&, std::size_t,
                                           std::string& why_not) {
  // Set on every call, so a null result never comes without its reason.
  why_not =
      "a small volume needs an administrator on Windows, and under wine every drive is a folder "
      "of the build machine; the Linux host's run of this case shows a full disk";
  return nullptr;
}

// Wherever it stands, as Windows takes it.
std::string_view DeviceName() { return "NUL"; }

}  // namespace quorvane::testing
