#include "host/dos/root_directory.h"

#include <array>
#include <cstddef>

#include "host/dos/directory_search.h"
#include "host/dos/dos_calls.h"
#include "host/letter_case.h"

namespace quorvane::dos {
namespace {

constexpr std::size_t kEntrySize = 32;
constexpr std::uint8_t kNeverUsed = 0x00;
constexpr std::uint8_t kDeleted = 0xE5;
constexpr std::uint8_t kVolumeLabel = 0x08;

// One sector by absolute number: through registers, as every DOS reads a drive of fewer than
// 65536 sectors, or through DOS 4's packet, which a larger one needs (and which DOSBox takes
// for a count of 65535 sectors, so it is asked for only where the registers failed). INT 25h
// keeps only the segment registers, and DOS leaves the flags it was called with on the stack:
// the stack pointer is taken back from memory.
bool ReadSector(std::uint8_t drive_index, std::uint16_t sector, void* buffer, bool packed) {
  struct __attribute__((packed)) Packet {
    std::uint32_t sector;
    std::uint16_t count;
    std::uint16_t offset;
    std::uint16_t segment;
  } packet = {sector, 1, Near(buffer), 0};
  asm("movw %%ds, %0" : "=r"(packet.segment));
  std::uint16_t ax = drive_index;
  std::uint16_t cx = packed ? 0xFFFF : 1;
  static std::uint16_t stack_pointer;
  asm volatile(
      "pushl %%ebp\n\t"
      "movw %%sp, %[saved]\n\t"
      "int $0x25\n\t"
      "setc %%cl\n\t"
      "movw %[saved], %%sp\n\t"
      "popl %%ebp"
      : "+a"(ax), "+c"(cx), [saved] "=m"(stack_pointer)
      : "d"(sector), "b"(packed ? Near(&packet) : Near(buffer))
      : "si", "di", "cc", "memory");
  return Low(cx) == 0;
}

std::uint16_t WordAt(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// Where the drive's own boot sector says its root directory is; false where it has none of a
// fixed size (FAT32 says 0 entries) or cannot be read (a network drive, a folder of DOSBox's).
struct RootPlace {
  std::uint16_t bytes_per_sector = 0;
  std::uint16_t first_sector = 0;
  std::uint16_t sectors = 0;
  bool packed = false;
};

template <std::size_t N>
bool FindRoot(std::uint8_t drive_index, int dos_version, std::array<std::uint8_t, N>& buffer,
              RootPlace& place) {
  place.packed = false;
  if (!ReadSector(drive_index, 0, buffer.data(), false)) {
    place.packed = true;
    if (dos_version < 400 || !ReadSector(drive_index, 0, buffer.data(), true)) return false;
  }
  place.bytes_per_sector = WordAt(&buffer[0x0B]);
  const std::uint16_t reserved = WordAt(&buffer[0x0E]);
  const std::uint8_t fats = buffer[0x10];
  const std::uint16_t entries = WordAt(&buffer[0x11]);
  const std::uint16_t sectors_per_fat = WordAt(&buffer[0x16]);
  if (entries == 0 || sectors_per_fat == 0 || place.bytes_per_sector < kEntrySize ||
      place.bytes_per_sector > N) {
    return false;
  }
  const std::uint32_t first = reserved + std::uint32_t{fats} * sectors_per_fat;
  if (first > 0xFFFF) return false;
  place.first_sector = static_cast<std::uint16_t>(first);
  place.sectors = static_cast<std::uint16_t>(
      (std::uint32_t{entries} * kEntrySize + place.bytes_per_sector - 1) / place.bytes_per_sector);
  return true;
}

// The 11 bytes of a directory entry's name for an 8.3 name: name and extension padded with
// blanks, without the dot.
std::array<char, 11> EntryName(const char* name) {
  std::array<char, 11> entry;
  entry.fill(' ');
  std::size_t at = 0;
  for (; *name != '\0' && *name != '.' && at < 8; ++name) entry[at++] = UpperCase(*name);
  if (*name == '.') ++name;
  for (at = 8; *name != '\0' && at < 11; ++name) entry[at++] = UpperCase(*name);
  return entry;
}

}  // namespace

RootFindings LookAtRoot(const FolderPath& folder, int dos_version, const char* name) {
  RootFindings findings;
  if (dos_version < 300) return findings;
  // Function 60h spells the folder out in full: "C:\" for a root, "\\SERVER\..." on a network.
  const DosPath given = folder.Join(".");
  std::array<char, 128> full{};
  Registers truename;
  truename.ax = Function(0x60);
  truename.si = Near(given.data());
  truename.di = Near(full.data());
  if (CallDos(truename) || full[1] != ':' || full[2] != '\\' || full[3] != '\0') return findings;
  const auto letter = static_cast<std::uint8_t>(UpperCase(full[0]));
  if (letter < 'A' || letter > 'Z') return findings;
  const auto drive_index = static_cast<std::uint8_t>(letter - 'A');
  // The label as DOS reports it, with the dot that DOS puts after its eighth letter or without:
  // both come to the same 11 bytes.
  DirectorySearch labels;
  FoundEntry label;
  const DosPath root_pattern = folder.Join("*.*");
  findings.label_named = labels.First(root_pattern.data(), kVolumeLabel, label) == 0 &&
                         (label.attributes & kVolumeLabel) != 0 &&
                         EntryName(label.name.data()) == EntryName(name);
  RootPlace place;
  static std::array<std::uint8_t, 2048> sector_bytes;
  if (!FindRoot(drive_index, dos_version, sector_bytes, place)) return findings;
  bool free_entry = false;
  for (std::uint16_t i = 0; i < place.sectors; ++i) {
    if (!ReadSector(drive_index, static_cast<std::uint16_t>(place.first_sector + i),
                    sector_bytes.data(), place.packed)) {
      return findings;
    }
    for (std::size_t at = 0; at + kEntrySize <= place.bytes_per_sector; at += kEntrySize) {
      if (sector_bytes[at] == kNeverUsed || sector_bytes[at] == kDeleted) free_entry = true;
    }
  }
  findings.full = !free_entry;
  return findings;
}

}  // namespace quorvane::dos
