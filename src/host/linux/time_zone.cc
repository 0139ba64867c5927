#include "host/linux/time_zone.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "host/linux/errno_error.h"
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

// 0 when `path` is a regular time zone file that this process can read now, else an errno or
// kNotAZoneFile. Opened without waiting, so that a FIFO cannot hold the run.
int CheckZoneFile(const char* path) {
  const ScopedFd file(
      RetryOnInterrupt([&] { return ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); }));
  if (!file.IsOpen()) return errno;
  const int descriptor = file.Get();
  struct stat status {};
  std::array<char, kZoneFileMagic.size()> start{};
  int result = kNotAZoneFile;
  if (::fstat(descriptor, &status) != 0) {
    result = errno;
  } else if (S_ISREG(status.st_mode)) {
    const ssize_t count =
        RetryOnInterrupt([&] { return ::read(descriptor, start.data(), start.size()); });
    if (count < 0) {
      result = errno;
    } else if (std::string_view(start.data(), static_cast<std::size_t>(count)) == kZoneFileMagic) {
      result = 0;
    }
  }
  return result;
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
