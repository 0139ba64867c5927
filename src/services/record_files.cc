#include "services/record_files.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace quorvane {
namespace {

constexpr std::byte kEndOfFileMark{0x1A};
constexpr std::int16_t kDefaultRecordLength = 128;

// A name as the host receives it: the first 79 characters, then a zero byte, in the call's
// own area.
class PreparedName {
 public:
  explicit PreparedName(Text name) {
    const std::size_t length = std::min<std::size_t>(name.Length(), kMaxNameLength);
    std::copy_n(name.Bytes(), length, bytes_.begin());
    bytes_[length] = '\0';
  }
  const char* Get() const { return bytes_.data(); }
  bool Empty() const { return bytes_[0] == '\0'; }

 private:
  std::array<char, kMaxNameLength + 1> bytes_{};
};

struct OpenRequest {
  std::optional<std::uint8_t> access_code;  // DOS access code: 0 read, 1 write, 2 both
  std::uint8_t sharing = 0;                 // DOS sharing bits 4-6
};

OpenRequest DecodeOpenRequest(std::uint16_t mode) {
  const auto request = static_cast<std::uint8_t>(mode >> 8);
  OpenRequest decoded;
  const auto access = static_cast<std::uint8_t>(request & 0x07);
  if (access != 0) decoded.access_code = static_cast<std::uint8_t>(access - 1);
  decoded.sharing = static_cast<std::uint8_t>(request & 0x70);
  return decoded;
}

bool IsKnownMode(std::uint16_t mode_number) {
  return mode_number == kModeInput || mode_number == kModeOutput || mode_number == kModeRecord ||
         mode_number == kModeAppend || mode_number == kModeBinary;
}

bool IsValidFileNumber(std::int16_t file_number) {
  return file_number >= 1 && file_number <= kFileNumberCount;
}

std::size_t SlotIndex(std::int16_t file_number) {
  return static_cast<std::size_t>(file_number - 1);
}

}  // namespace

RecordFiles::RecordFiles(FileSystem& host, ErrorCode& error_code)
    : host_(host), error_code_(error_code) {}

Text RecordFiles::FileExists(Text name) {
  const PreparedName prepared(name);
  error_code_.Clear();
  const HostError error = prepared.Empty() ? host_.FindNextFile(found_name_)
                                           : host_.FindFirstFile(prepared.Get(), found_name_);
  if (error) found_name_.length = 0;
  return {found_name_.bytes.data(), found_name_.length};
}

void RecordFiles::RenameFile(Text old_name, Text new_name) {
  const PreparedName prepared_old(old_name);
  const PreparedName prepared_new(new_name);
  error_code_.Clear();
  if (const HostError error = host_.RenameFile(prepared_old.Get(), prepared_new.Get())) {
    error_code_.NoteError(error);
  }
}

void RecordFiles::RemoveFile(Text name) {
  const PreparedName prepared(name);
  error_code_.Clear();
  if (const HostError error = host_.RemoveFile(prepared.Get())) error_code_.NoteError(error);
}

void RecordFiles::SurveyFolder(std::span<const Text> names, std::span<Spellings> spellings) {
  std::array<PreparedName, kMostSurveyedNames> prepared{PreparedName(Text()), PreparedName(Text())};
  std::array<const char*, kMostSurveyedNames> pointers{};
  const std::size_t count = std::min({names.size(), spellings.size(), prepared.size()});
  for (std::size_t i = 0; i < count; ++i) {
    prepared[i] = PreparedName(names[i]);
    pointers[i] = prepared[i].Get();
  }
  error_code_.Clear();
  if (const HostError error =
          host_.SurveyFolder(std::span(pointers).first(count), spellings.first(count))) {
    error_code_.NoteError(error);
  }
}

void RecordFiles::EnterFolder(const char* folder) {
  error_code_.Clear();
  if (const HostError error = host_.EnterFolder(folder)) error_code_.NoteError(error);
}

void RecordFiles::RememberStartFolder() {
  error_code_.Clear();
  if (const HostError error = host_.RememberStartFolder()) error_code_.NoteError(error);
}

void RecordFiles::LeaveFolder() {
  error_code_.Clear();
  if (const HostError error = host_.LeaveFolder()) error_code_.NoteError(error);
}

LockState RecordFiles::LockFolder(LockRequest request) {
  LockState state = LockState::kBusy;
  const HostError error = host_.LockFolder(request, state);
  error_code_.Set(error.code, error.cause);
  return state;
}

bool RecordFiles::IsSameFile(std::int16_t file_number, Text name) {
  const PreparedName prepared(name);
  HostHandle handle = 0;
  if (!LookupHandle(file_number, handle)) return false;
  bool same = false;
  if (const HostError error = host_.IsSameFile(handle, prepared.Get(), same)) {
    error_code_.NoteError(error);
    return false;
  }
  return same;
}

SpaceLeft RecordFiles::FreeSpace() {
  error_code_.Clear();
  SpaceLeft space;
  if (const HostError error = host_.FreeSpace(space)) error_code_.NoteError(error);
  return space;
}

void RecordFiles::CheckFolderWritable() {
  error_code_.Clear();
  if (const HostError error = host_.CheckFolderWritable()) error_code_.NoteError(error);
}

UpgradeLimits RecordFiles::CheckUpgradeLimits(std::int16_t file_number, LimitsAsked asked) {
  UpgradeLimits limits;
  HostHandle handle = 0;
  if (!LookupHandle(file_number, handle)) return limits;
  if (const HostError error = host_.CheckUpgradeLimits(handle, asked, limits)) {
    error_code_.NoteError(error);
    return {};
  }
  return limits;
}

FileSlot* RecordFiles::ClaimSlot(std::int16_t file_number) {
  if (!IsValidFileNumber(file_number)) {
    error_code_.NoteError(kBadFileNumber);
    return nullptr;
  }
  FileSlot& slot = table_[SlotIndex(file_number)];
  if (slot.InUse()) {
    error_code_.NoteError(kFileNumberInUse);
    return nullptr;
  }
  return &slot;
}

bool RecordFiles::TakeRecordLength(std::int16_t requested, std::int16_t& length) {
  if (requested == 0) {
    error_code_.NoteError(kRequestNotPossible);
    return false;
  }
  length = requested == -1 ? kDefaultRecordLength : requested;
  return true;
}

void RecordFiles::OpenRecordFile(Text name, std::int16_t file_number, std::int16_t record_length,
                                 std::uint16_t mode) {
  const PreparedName prepared(name);
  error_code_.Clear();
  FileSlot* slot = ClaimSlot(file_number);
  if (slot == nullptr) return;
  const OpenRequest request = DecodeOpenRequest(mode);
  if (request.sharing != 0 && host_.DosMajorVersion() < 3) {
    error_code_.NoteError(kRequestNotPossible);
    return;
  }
  const auto mode_number = static_cast<std::uint16_t>(mode & 0xFF);
  if (!IsKnownMode(mode_number)) {
    error_code_.NoteError(kRequestNotPossible);
    return;
  }
  std::int16_t length = 0;
  if (mode_number == kModeRecord && !TakeRecordLength(record_length, length)) return;

  std::uint8_t access_code = request.access_code.value_or(2);
  if (mode_number == kModeInput) access_code = 0;
  if (access_code > 2) {
    error_code_.NoteError(kInvalidAccessCode);
    return;
  }
  const auto access = static_cast<FileAccess>(access_code);

  HostHandle handle = 0;
  if (mode_number == kModeOutput) {
    if (const HostError error = host_.CreateFile(prepared.Get(), CreateMode::kTruncate,
                                                 FileAccess::kWrite, nullptr, handle)) {
      error_code_.NoteError(error);
      return;
    }
    host_.CloseFile(handle);
  }
  HostError error = host_.OpenFile(prepared.Get(), access, request.sharing, handle);
  if (error.code == kDosFileNotFound && mode_number != kModeInput) {
    // The create hands back its own handle, so nothing can take the new name in between.
    error = host_.CreateFile(prepared.Get(), CreateMode::kNew, access, nullptr, handle);
  }
  if (!error && mode_number == kModeAppend) {
    error = PositionForAppend(handle);
    if (error) host_.CloseFile(handle);
  }
  if (error) {
    error_code_.NoteError(error);
    return;
  }
  *slot = {true, handle, length};
}

void RecordFiles::CreateRecordFile(Text name, std::int16_t file_number, std::int16_t record_length,
                                   std::int16_t access_like) {
  const PreparedName prepared(name);
  error_code_.Clear();
  HostHandle model = 0;
  if (!LookupHandle(access_like, model)) return;
  FileSlot* slot = ClaimSlot(file_number);
  std::int16_t length = 0;
  if (slot == nullptr || !TakeRecordLength(record_length, length)) return;
  HostHandle handle = 0;
  if (const HostError error = host_.CreateFile(prepared.Get(), CreateMode::kNew,
                                               FileAccess::kReadWrite, &model, handle)) {
    error_code_.NoteError(error);
    // A new file that failed and could not be removed again stays open under this number, so
    // that the caller takes it back as its own.
    bool stays = false;
    if (!host_.IsSameFile(handle, prepared.Get(), stays) && stays) *slot = {true, handle, length};
    return;
  }
  *slot = {true, handle, length};
}

void RecordFiles::CheckAccessCanBeKept(std::int16_t file_number, AccessCheck& check) {
  check = {};
  HostHandle handle = 0;
  if (!LookupHandle(file_number, handle)) return;
  if (const HostError error = host_.CheckAccessCanBeKept(handle, check)) {
    error_code_.NoteError(error);
  }
}

// Text files of old end in 1Ah marks; an append writes over them.
HostError RecordFiles::PositionForAppend(HostHandle handle) {
  std::uint32_t end = 0;
  if (const HostError error = host_.FileLength(handle, end)) return error;
  while (end > 0) {
    std::byte last{};
    std::size_t transferred = 0;
    if (const HostError error = host_.SeekFile(handle, end - 1)) return error;
    if (const HostError error = host_.ReadFile(handle, std::span(&last, 1), transferred)) {
      return error;
    }
    if (transferred != 1 || last != kEndOfFileMark) break;
    --end;
  }
  return host_.SeekFile(handle, end);
}

bool RecordFiles::LookupHandle(std::int16_t file_number, HostHandle& handle) {
  error_code_.Clear();
  if (file_number == kStandardErrorFileNumber) {
    handle = host_.StandardHandle(StandardStream::kError);
    return true;
  }
  if (!IsValidFileNumber(file_number) || !table_[SlotIndex(file_number)].InUse()) {
    error_code_.NoteError(kBadFileNumber);
    return false;
  }
  handle = table_[SlotIndex(file_number)].handle;
  return true;
}

void RecordFiles::SeekRecord(std::int16_t file_number, std::int32_t record_number) {
  HostHandle handle = 0;
  if (!LookupHandle(file_number, handle)) return;
  const std::int16_t record_length =
      IsValidFileNumber(file_number) ? table_[SlotIndex(file_number)].record_length : 0;
  // Positions are unsigned 32-bit byte offsets and wrap as such.
  const auto index = static_cast<std::uint32_t>(record_number) - 1u;
  const std::uint32_t position =
      record_length == 0 ? index : index * static_cast<std::uint32_t>(record_length);
  if (const HostError error = host_.SeekFile(handle, position)) error_code_.NoteError(error);
}

std::size_t RecordFiles::ReadRecord(std::int16_t file_number, std::int32_t record_number,
                                    std::span<std::byte> buffer, std::uint16_t count) {
  return TransferRecord(file_number, record_number, count, kShortRead,
                 [&](HostHandle handle, std::size_t& transferred) {
                   return host_.ReadFile(handle, buffer.first(count), transferred);
                 });
}

std::uint32_t RecordFiles::FileLength(std::int16_t file_number) {
  HostHandle handle = 0;
  if (!LookupHandle(file_number, handle)) return 0;
  std::uint32_t length = 0;
  if (const HostError error = host_.FileLength(handle, length)) {
    error_code_.NoteError(error);
    return 0;
  }
  return length;
}

void RecordFiles::WriteRecord(std::int16_t file_number, std::int32_t record_number,
                              std::span<const std::byte> buffer, std::uint16_t count) {
  TransferRecord(file_number, record_number, count, kShortWrite,
                 [&](HostHandle handle, std::size_t& transferred) {
                   return host_.WriteFile(handle, buffer.first(count), transferred);
                 });
}

// The handle is looked up again after the seek, and the lookup clears what the seek noted: a
// failed seek alone leaves no code. The run transfers only record 1 of files it has just
// opened, which start at that position anyway.
template <typename Transfer>
std::size_t RecordFiles::TransferRecord(std::int16_t file_number, std::int32_t record_number,
                                        std::uint16_t count, std::uint16_t short_code,
                                        Transfer transfer) {
  SeekRecord(file_number, record_number);
  HostHandle handle = 0;
  if (!LookupHandle(file_number, handle)) return 0;
  std::size_t transferred = 0;
  const HostError error = transfer(handle, transferred);
  if (error) {
    error_code_.NoteError(error);
  } else if (transferred < count) {
    error_code_.NoteError(short_code, error.cause);
  }
  return transferred;
}

void RecordFiles::CloseFiles(std::span<const std::int16_t> file_numbers) {
  if (file_numbers.empty()) {
    error_code_.Clear();
    for (std::int16_t number = kFileNumberCount; number >= 1; --number) {
      FileSlot& slot = table_[SlotIndex(number)];
      if (!slot.InUse()) continue;
      const HostHandle handle = slot.handle;
      slot = {};
      if (const HostError error = host_.CloseFile(handle)) {
        error_code_.NoteError(error);
        return;
      }
    }
    return;
  }
  for (auto number = file_numbers.rbegin(); number != file_numbers.rend(); ++number) {
    HostHandle handle = 0;
    if (!LookupHandle(*number, handle)) return;
    if (const HostError error = host_.CloseFile(handle)) {
      error_code_.NoteError(error);
      return;
    }
    if (IsValidFileNumber(*number)) table_[SlotIndex(*number)] = {};
  }
}

bool RecordFiles::IsOpen(std::int16_t file_number) const {
  return IsValidFileNumber(file_number) && table_[SlotIndex(file_number)].InUse();
}

bool RecordFiles::TakesSharingRequests() { return host_.DosMajorVersion() >= 3; }

Text RecordFiles::DescribeError() {
  if (error_code_.Cause() != 0) {
    const char* words = host_.DescribeError(error_code_.Cause());
    return {words, static_cast<std::uint16_t>(std::min<std::size_t>(std::strlen(words), 0xFFFF))};
  }
  const std::string_view words = WordsOf(error_code_.Value());
  return {words.data(), static_cast<std::uint16_t>(words.size())};
}

}  // namespace quorvane
