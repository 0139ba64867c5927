#include "host/linux/time_zone.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "host/linux/civil_time.h"
#include "host/linux/errors.h"
#include "host/linux/scoped_fd.h"
#include "host/linux/transfers.h"

namespace quorvane {
namespace {

constexpr char kDefaultZone[] = "/etc/localtime";
constexpr char kDefaultZoneFolder[] = "/usr/share/zoneinfo";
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

// Reads `path` whole into `area` and hands it to `zone`: 0 where it is a whole regular time zone
// file that this process can read now, else an errno or kNotAZoneFile. Opened without waiting,
// so that a FIFO cannot hold the run.
int ReadZoneFile(const char* path, std::span<unsigned char> area, ZoneFile& zone) {
  const ScopedFd file(
      RetryOnInterrupt([&] { return ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); }));
  if (!file.IsOpen()) return errno;
  struct stat status {};
  if (::fstat(file.Get(), &status) != 0) return errno;
  if (!S_ISREG(status.st_mode)) return kNotAZoneFile;
  if (status.st_size > static_cast<off_t>(area.size())) return kNotAZoneFile;
  area = area.first(static_cast<std::size_t>(status.st_size));
  std::size_t length = 0;
  if (const HostError error = ReadFully(file.Get(), 0, std::as_writable_bytes(area), length)) {
    return error.cause;
  }
  return zone.Take(area.first(length)) ? 0 : kNotAZoneFile;
}

bool Missing(int error) { return error == ENOENT || error == ENOTDIR; }

}  // namespace

HostError LocalTimeZone::Load(FoundName& zone_file) {
  if (loaded_) return {};
  const HostError error = Read(zone_file);
  loaded_ = !error;
  return error;
}

HostError LocalTimeZone::Read(FoundName& zone_file) {
  // The C library's own reading of TZ: empty is UTC, a leading colon is dropped.
  const char* zone = std::getenv("TZ");
  const bool by_default = zone == nullptr;
  if (!by_default && *zone == ':') ++zone;
  source_ = Source::kUtc;
  if (!by_default && *zone == '\0') return {};
  std::array<char, PATH_MAX> path{};
  if (by_default || *zone == '/') {
    std::snprintf(path.data(), path.size(), "%s", by_default ? kDefaultZone : zone);
  } else {
    const char* folder = std::getenv("TZDIR");
    if (folder == nullptr || *folder == '\0') folder = kDefaultZoneFolder;
    std::snprintf(path.data(), path.size(), "%s/%s", folder, zone);
  }

  const int error = ReadZoneFile(path.data(), file_area_, file_);
  if (error == 0) {
    source_ = Source::kFile;
    return {};
  }
  bool fit = false;
  if (by_default) {
    // No /etc/localtime at all is UTC; one that leads nowhere is a zone that was meant.
    struct stat entry {};
    fit = Missing(error) && ::lstat(path.data(), &entry) != 0 && errno == ENOENT;
  } else {
    // Something of that name that is there but is no regular file (a FIFO, a folder) is a zone
    // that was meant, neither a rule nor UTC.
    struct stat entry {};
    const bool irregular = ::stat(path.data(), &entry) == 0 && !S_ISREG(entry.st_mode);
    if (!irregular && ParseZoneRule(zone, rule_)) {
      source_ = Source::kRule;
      return {};
    }
    fit = !irregular && Missing(error) && NamesUtc(zone);
  }
  if (!fit) {
    zone_file.Assign(path.data());
    return error == kNotAZoneFile ? NotOfItsKind() : FromErrno(error);
  }
  return {};
}

void LocalTimeZone::ToLocal(std::int64_t utc, CalendarDate& date, ClockTime& time) const {
  LocalReckoning reckoning;
  if (source_ == Source::kRule) reckoning.offset = OffsetAt(rule_, utc);
  if (source_ == Source::kFile) reckoning = file_.At(utc);
  SplitSeconds(utc + reckoning.offset - reckoning.leap_correction, date, time);
  // An inserted leap second is the 60th second of its minute.
  if (reckoning.leap_second) ++time.second;
}

}  // namespace quorvane
