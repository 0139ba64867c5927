// The log of --log on DOS: a file that every run adds its records to at the end. Where SHARE or
// a network redirector keeps locks (function 5Ch), a record is added under a lock of the whole
// file, so that programs on other machines that share it wait for it; without them, one
// program runs at a time and needs none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "host/dos/folder_path.h"
#include "host/host_types.h"

namespace quorvane::dos {

class LogFile {
 public:
  // Opens the file for writing, and creates it where it does not exist.
  HostError Open(const DosPath& path);
  // Waits for the lock at most kFolderLockWaitSeconds.
  HostError Lock();
  // Adds `bytes` at the end of the file; a full disk is code 0 with its cause.
  HostError Append(std::span<const std::byte> bytes);
  void Unlock();

 private:
  bool Locks(std::uint8_t how);

  std::uint16_t number_ = 0;  // DOS's handle
  std::uint16_t last_error_ = 0;
  bool locked_ = false;
};

}  // namespace quorvane::dos
