// The host on DOS itself: each call goes to the part of this folder that knows its DOS or BIOS
// service.
#pragma once

#include "host/dos/file_handles.h"
#include "host/dos/folder_names.h"
#include "host/dos/folder_path.h"
#include "host/dos/log_file.h"
#include "host/host.h"

namespace quorvane::dos {

// File names are joined to folder_ before files_, search_ or log_ gets them, so a relative name
// depends on the latest EnterFolder or LeaveFolder.
class DosHost final : public Host {
 public:
  // Takes the version from the word the start-up kept, major number in the low byte: 0x1E03 gives
  // 3 * 100 + 30 = 330.
  DosHost();

  HostError EnterFolder(const char* folder) override;
  HostError RememberStartFolder() override;
  HostError LeaveFolder() override;
  HostError LockFolder(LockRequest request, LockState& state) override;
  HostError SurveyFolder(std::span<const char* const> names,
                         std::span<Spellings> spellings) override;
  HostError FindFirstFile(const char* pattern, FoundName& found) override;
  // Continues in the same search_ that FindFirstFile uses, so two searches cannot be interleaved.
  HostError FindNextFile(FoundName& found) override;
  HostError RenameFile(const char* old_name, const char* new_name) override;
  HostError RemoveFile(const char* name) override;
  HostError IsSameFile(HostHandle handle, const char* name, bool& same) override;
  HostError OpenFile(const char* name, FileAccess access, std::uint8_t sharing,
                     HostHandle& handle) override;
  HostError CheckAccessCanBeKept(HostHandle model, AccessCheck& check) override;
  // `access` is ignored, as the file is opened for reading and writing; `access_like` supplies
  // attributes that are set at the close.
  HostError CreateFile(const char* name, CreateMode mode, FileAccess access,
                       const HostHandle* access_like, HostHandle& handle) override;
  HostError CloseFile(HostHandle handle) override;
  HostError SeekFile(HostHandle handle, std::uint32_t position) override;
  HostError FileLength(HostHandle handle, std::uint32_t& length) override;
  HostError ReadFile(HostHandle handle, std::span<std::byte> buffer,
                     std::size_t& transferred) override;
  HostError WriteFile(HostHandle handle, std::span<const std::byte> bytes,
                      std::size_t& transferred) override;
  HostHandle StandardHandle(StandardStream stream) override;
  bool IsReaderGone(int cause) override;
  std::string_view InterfaceLineEnd() override;
  int DosMajorVersion() override;
  const char* DescribeError(int cause) override;
  // With 4 sectors per cluster of 512 bytes and 1000 free clusters, the unit is 2048 and the space
  // 2048000 bytes.
  HostError FreeSpace(SpaceLeft& space) override;
  HostError CheckUpgradeLimits(HostHandle data_file, LimitsAsked asked,
                               UpgradeLimits& limits) override;
  HostError CheckFolderWritable() override;
  HostError Today(CalendarDate& today, FoundName& zone_file) override;
  // If midnight falls between the two date reads, the days differ and the time is read again under
  // the new date.
  HostError LocalTime(CalendarDate& date, ClockTime& time) override;
  HostError OpenLogFile(const char* name, HostHandle& handle) override;
  // A handle other than the one OpenLogFile gives out fails with 6, here and in AppendToLog;
  // UnlockLog ignores it.
  HostError LockLog(HostHandle handle) override;
  HostError AppendToLog(HostHandle handle, std::span<const std::byte> bytes) override;
  void UnlockLog(HostHandle handle) override;
  void ClearScreen(std::uint8_t text_attribute) override;
  void HoldInterruptions() override;
  HostError ReleaseInterruptions() override;
  void RestoreScreen() override;
  void WaitBeforeOwnWindowCloses() override;

 private:
  // Must stay declared before files_, which is constructed from it.
  int dos_version_;  // 330 for DOS 3.30
  FolderPath folder_;
  FileHandles files_;
  FileSearch search_;
  LogFile log_;
};

}  // namespace quorvane::dos
