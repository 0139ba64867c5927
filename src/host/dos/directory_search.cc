/*
 * Runs searches that can interleave, by remembering which object's area DOS was last given. First
 * and Next select their own area before the call and copy the findings out after it; a failed call
 * leaves the caller's entry untouched.
 */
#include "host/dos/directory_search.h"

#include "host/dos/dos_calls.h"

namespace quorvane::dos {
namespace {

// The area DOS writes the findings of a search into; nothing but a search here changes it.
std::uint16_t area_in_use = 0;

}  // namespace

void DirectorySearch::UseTransferArea() {
  if (area_in_use == Near(&area_)) return;
  Registers set;
  set.ax = Function(0x1A);
  set.dx = Near(&area_);
  CallDos(set);
  area_in_use = set.dx;
}

std::uint16_t DirectorySearch::First(const char* pattern, std::uint8_t attributes,
                                     FoundEntry& found) {
  UseTransferArea();
  Registers find;
  find.ax = Function(0x4E);
  find.cx = attributes;
  find.dx = Near(pattern);
  if (CallDos(find)) return find.ax;
  Take(found);
  return 0;
}

std::uint16_t DirectorySearch::Next(FoundEntry& found) {
  // DOS resumes from the state in the current area, so without this a search made in between would
  // be continued instead.
  UseTransferArea();
  Registers find;
  find.ax = Function(0x4F);
  if (CallDos(find)) return find.ax;
  Take(found);
  return 0;
}

void DirectorySearch::Take(FoundEntry& found) const {
  // Clearing first leaves a zero after the name, of which at most 12 characters are copied.
  found = {};
  for (std::size_t i = 0; i + 1 < found.name.size() && area_.name[i] != '\0'; ++i) {
    found.name[i] = area_.name[i];
  }
  found.attributes = area_.attributes;
  found.time = area_.time;
  found.date = area_.date;
  found.size = area_.size;
}

}  // namespace quorvane::dos
