// DOS's find first and find next (functions 4Eh and 4Fh), each search with a disk transfer
// area of its own, so that one search can go on while another is made. DOS is told of an area
// (function 1Ah) only when it is not the one DOS has already.
#pragma once

#include <array>
#include <cstdint>

namespace quorvane::dos {

inline constexpr std::uint8_t kReadOnlyAttribute = 0x01;
inline constexpr std::uint8_t kHiddenAttribute = 0x02;
inline constexpr std::uint8_t kSystemAttribute = 0x04;
inline constexpr std::uint8_t kDirectoryAttribute = 0x10;
inline constexpr std::uint8_t kArchiveAttribute = 0x20;
// Files, hidden and system ones too; with the directory bit, folders as well.
inline constexpr std::uint8_t kFileAttributes = kHiddenAttribute | kSystemAttribute;
inline constexpr std::uint8_t kAnyEntryAttributes = kFileAttributes | kDirectoryAttribute;

struct FoundEntry {
  std::array<char, 13> name{};  // 8.3, zero-terminated, as DOS spells it
  std::uint8_t attributes = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint32_t size = 0;
};

class DirectorySearch {
 public:
  // The DOS error number, 0 when an entry was found.
  std::uint16_t First(const char* pattern, std::uint8_t attributes, FoundEntry& found);
  std::uint16_t Next(FoundEntry& found);

 private:
  void UseTransferArea();
  void Take(FoundEntry& found) const;

  // DOS's layout: 21 bytes of its own search state, then what was found.
  struct TransferArea {
    std::uint8_t reserved[21];
    std::uint8_t attributes;
    std::uint16_t time;
    std::uint16_t date;
    std::uint32_t size;
    char name[13];
  } __attribute__((packed));
  TransferArea area_{};
};

}  // namespace quorvane::dos
