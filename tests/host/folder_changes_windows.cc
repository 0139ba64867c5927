#include "folder_changes.h"

namespace quorvane::testing {

std::unique_ptr<FolderChange> MakeFolderUnchangeable(const std::string&, std::string& why_not) {
  why_not =
      "wine opens any folder for adding files, whatever its access; the POSIX host's run of "
      "this case shows a folder that may not be changed";
  return nullptr;
}

}  // namespace quorvane::testing
