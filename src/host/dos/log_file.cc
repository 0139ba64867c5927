#include "host/dos/log_file.h"

#include "host/dos/dos_calls.h"
#include "host/dos/errors.h"
#include "host/dos/file_handles.h"

namespace quorvane::dos {
namespace {

constexpr std::uint16_t kWriteOnly = 0x01;
constexpr std::uint16_t kNormalFile = 0x00;
constexpr std::uint16_t kLockViolation = 33;
// The BIOS's count of timer ticks since midnight, 18.2 a second.
constexpr std::uint16_t kBiosDataSegment = 0x40;
constexpr std::uint16_t kTickCountOffset = 0x6C;
constexpr std::uint16_t kTicksToWait = kFolderLockWaitSeconds * 182 / 10;

}  // namespace

HostError LogFile::Open(const DosPath& path) {
  Registers open;
  open.ax = Function(0x3D, kWriteOnly);
  open.dx = Near(path.data());
  if (CallDos(open)) {
    if (open.ax != kDosFileNotFound) return FromDos(open.ax);
    open.ax = Function(0x3C);
    open.cx = kNormalFile;
    open.dx = Near(path.data());
    if (CallDos(open)) return FromDos(open.ax);
  }
  number_ = open.ax;
  return {};
}

// Function 5Ch: `how` 0 locks, 1 unlocks, bytes 0 to 7FFFFFFFh: every byte a record can reach.
bool LogFile::Locks(std::uint8_t how) {
  Registers lock;
  lock.ax = Function(0x5C, how);
  lock.bx = number_;
  lock.cx = 0;
  lock.dx = 0;
  lock.si = 0x7FFF;
  lock.di = 0xFFFF;
  const bool failed = CallDos(lock);
  last_error_ = failed ? lock.ax : 0;
  return !failed;
}

HostError LogFile::Lock() {
  const std::uint16_t start = ReadFarWord(kBiosDataSegment, kTickCountOffset);
  for (;;) {
    if (Locks(0)) {
      locked_ = true;
      return {};
    }
    // Without SHARE or a redirector that keeps locks, there is nothing to wait for.
    if (last_error_ != kLockViolation) return {};
    const auto waited =
        static_cast<std::uint16_t>(ReadFarWord(kBiosDataSegment, kTickCountOffset) - start);
    if (waited > kTicksToWait) return FromDos(kLockViolation);
  }
}

HostError LogFile::Append(std::span<const std::byte> bytes) {
  Registers end;
  end.ax = Function(0x42, 2);
  end.bx = number_;
  if (CallDos(end)) return FromDos(end.ax);
  std::size_t written = 0;
  return WriteThroughDos(number_, bytes, written);
}

void LogFile::Unlock() {
  if (locked_) Locks(1);
  locked_ = false;
}

}  // namespace quorvane::dos
