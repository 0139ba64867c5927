#include "host/linux/time_zone.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "host/linux/errors.h"
#include "host/linux/scoped_fd.h"
#include "host/linux/transfers.h"

namespace quorvane {
namespace {

constexpr char kDefaultZone[] = "/etc/localtime";
constexpr char kDefaultZoneFolder[] = "/usr/share/zoneinfo";
// Every time zone file starts so.
constexpr std::string_view kZoneFileMagic = "TZif";
// A file that is there but no regular time zone file.
constexpr int kNotAZoneFile = -1;

// Names under which a missing zone file still means UTC, which is what the C library falls
// back to.
bool NamesUtc(std::string_view zone) {
  if (zone.starts_with("Etc/")) zone.remove_prefix(4);
  for (const std::string_view utc : {"UTC", "UCT", "GMT", "Universal", "Zulu"}) {
    if (zone == utc) return true;
  }
  return false;
}

// What a time zone file's header (RFC 8536) announces: its version and the counts of what
// follows it, in their order in the header.
struct ZoneHeader {
  char version = 0;
  std::uint32_t ut_indicators = 0;
  std::uint32_t standard_indicators = 0;
  std::uint32_t leap_seconds = 0;
  std::uint32_t transitions = 0;
  std::uint32_t types = 0;
  std::uint32_t abbreviation_bytes = 0;
};
constexpr std::size_t kZoneHeaderLength = 44;

// Reads the header at `position`: 0, an errno, or kNotAZoneFile where there is none.
int ReadZoneHeader(int descriptor, off_t position, ZoneHeader& header) {
  std::array<unsigned char, kZoneHeaderLength> bytes{};
  const ssize_t count =
      RetryOnInterrupt([&] { return ::pread(descriptor, bytes.data(), bytes.size(), position); });
  if (count < 0) return errno;
  if (static_cast<std::size_t>(count) < bytes.size() ||
      std::string_view(reinterpret_cast<const char*>(bytes.data()), kZoneFileMagic.size()) !=
          kZoneFileMagic) {
    return kNotAZoneFile;
  }
  const auto count_at = [&](std::size_t offset) {
    return std::uint32_t{bytes[offset]} << 24 | std::uint32_t{bytes[offset + 1]} << 16 |
           std::uint32_t{bytes[offset + 2]} << 8 | std::uint32_t{bytes[offset + 3]};
  };
  header = {static_cast<char>(bytes[4]),
            count_at(20),
            count_at(24),
            count_at(28),
            count_at(32),
            count_at(36),
            count_at(40)};
  // Every zone has at least one local time type, with its abbreviation.
  return header.types == 0 || header.abbreviation_bytes == 0 ? kNotAZoneFile : 0;
}

// The bytes of the data that `header` announces, whose times take `time_bytes` each.
std::uint64_t ZoneDataLength(const ZoneHeader& header, std::uint64_t time_bytes) {
  return std::uint64_t{header.transitions} * (time_bytes + 1) + std::uint64_t{header.types} * 6 +
         header.abbreviation_bytes + std::uint64_t{header.leap_seconds} * (time_bytes + 4) +
         header.standard_indicators + header.ut_indicators;
}

// Whether the file of `length` bytes holds all that its headers announce: the C library takes
// the zone only from a whole file, and falls back to UTC without a word from a damaged one.
// From version 2 on, the first data are followed by a second header, data with 64-bit times
// and a footer, a rule between two line feeds that ends the file.
int CheckZoneFileLength(int descriptor, std::uint64_t length) {
  ZoneHeader header;
  if (const int error = ReadZoneHeader(descriptor, 0, header)) return error;
  std::uint64_t end = kZoneHeaderLength + ZoneDataLength(header, 4);
  if (header.version == '\0') return end <= length ? 0 : kNotAZoneFile;
  if (end > length) return kNotAZoneFile;
  if (const int error = ReadZoneHeader(descriptor, static_cast<off_t>(end), header)) return error;
  end += kZoneHeaderLength + ZoneDataLength(header, 8);
  if (end + 2 > length) return kNotAZoneFile;
  for (const std::uint64_t position : {end, length - 1}) {
    char byte = 0;
    const ssize_t count = RetryOnInterrupt(
        [&] { return ::pread(descriptor, &byte, 1, static_cast<off_t>(position)); });
    if (count < 0) return errno;
    if (count == 0 || byte != '\n') return kNotAZoneFile;
  }
  return 0;
}

// 0 when `path` is a whole regular time zone file that this process can read now, else an errno
// or kNotAZoneFile. Opened without waiting, so that a FIFO cannot hold the run.
int CheckZoneFile(const char* path) {
  const ScopedFd file(
      RetryOnInterrupt([&] { return ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); }));
  if (!file.IsOpen()) return errno;
  struct stat status {};
  if (::fstat(file.Get(), &status) != 0) return errno;
  if (!S_ISREG(status.st_mode)) return kNotAZoneFile;
  return CheckZoneFileLength(file.Get(), static_cast<std::uint64_t>(status.st_size));
}

bool Missing(int error) { return error == ENOENT || error == ENOTDIR; }

}  // namespace

bool IsZoneRule(const char* text) {
  std::size_t length = 0;
  if (*text == '<') {
    ++text;
    while (std::isalnum(static_cast<unsigned char>(text[length])) || text[length] == '+' ||
           text[length] == '-') {
      ++length;
    }
    if (text[length] != '>') return false;
    text += length + 1;
  } else {
    while (std::isalpha(static_cast<unsigned char>(text[length]))) ++length;
    text += length;
  }
  if (length < 3) return false;
  if (*text == '+' || *text == '-') ++text;
  return std::isdigit(static_cast<unsigned char>(*text)) != 0;
}

HostError LoadLocalTimeZone(FoundName& zone_file) {
  // The C library's own reading of TZ: empty is UTC, a leading colon is dropped.
  const char* zone = std::getenv("TZ");
  const bool by_default = zone == nullptr;
  if (!by_default && *zone == ':') ++zone;
  if (!by_default && *zone == '\0') {
    ::tzset();
    return {};
  }
  std::array<char, PATH_MAX> path{};
  if (by_default || *zone == '/') {
    std::snprintf(path.data(), path.size(), "%s", by_default ? kDefaultZone : zone);
  } else {
    const char* folder = std::getenv("TZDIR");
    if (folder == nullptr || *folder == '\0') folder = kDefaultZoneFolder;
    std::snprintf(path.data(), path.size(), "%s/%s", folder, zone);
  }

  const int error = CheckZoneFile(path.data());
  bool fit = error == 0;
  if (by_default) {
    // No /etc/localtime at all is UTC; one that leads nowhere is a zone that was meant.
    struct stat entry {};
    fit = fit || (Missing(error) && ::lstat(path.data(), &entry) != 0 && errno == ENOENT);
  } else {
    // A file that is there but not regular could make the C library wait, whatever TZ says.
    const auto irregular = [&] {
      struct stat entry {};
      return ::stat(path.data(), &entry) == 0 && !S_ISREG(entry.st_mode);
    };
    fit = fit || (!irregular() && (IsZoneRule(zone) || (Missing(error) && NamesUtc(zone))));
  }
  if (!fit) {
    zone_file.Assign(path.data());
    return error == kNotAZoneFile ? NotOfItsKind() : FromErrno(error);
  }
  ::tzset();
  return {};
}

}  // namespace quorvane
