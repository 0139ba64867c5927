// What the DOS test programs do to files beside the host under test: straight DOS calls.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvane::testing::dos {

// Writes `count` bytes to a new or emptied file; false when DOS refused.
bool WriteWholeFile(const char* path, const void* bytes, std::size_t count);
// Reads at most `capacity` bytes of a file; -1 when it cannot be opened.
long ReadWholeFile(const char* path, void* bytes, std::size_t capacity);
bool MakeFolder(const char* path);

}  // namespace quorvane::testing::dos
