// The root directory of a FAT12 or FAT16 drive holds a fixed number of entries, and the drive's
// volume label among them; a directory below it grows as it needs. DOS says nowhere how many
// root entries are free, so the root's sectors are read (interrupt 25h) where the drive's boot
// sector says they are; the label is found by its attribute.
#pragma once

#include <cstdint>

#include "host/dos/folder_path.h"

namespace quorvane::dos {

struct RootFindings {
  bool full = false;         // every entry of a FAT12 or FAT16 root is taken (by long names too)
  bool label_named = false;  // the drive's volume label has the name given
};

// What the root directory of `folder` shows, where `folder` is one (DOS 3 and later tell); the
// entries are counted where DOS can read the drive's sectors (not on a network or a folder that
// DOSBox makes a drive of); nothing found elsewhere. `name` is 8.3 ("QUORVANE.OLD").
RootFindings LookAtRoot(const FolderPath& folder, int dos_version, const char* name);

}  // namespace quorvane::dos
