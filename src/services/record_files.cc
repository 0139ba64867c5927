/*
 * Maps the small file numbers callers use onto host handles through a table of slots, and turns
 * record numbers into byte positions for the host. An open or create checks its number against the
 * table, gets a handle from the host and fills the slot last; transfers, length queries and closes
 * then find the handle again through LookupHandle. Operations that return a HostError pass it
 * through Kept as their last step, so the shared ErrorCode and the returned value agree. Private
 * helpers return their errors plainly and leave the noting to the public operation that called
 * them.
 */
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
    // The length is at most 79, so the zero byte lands at index 79 at the latest, the last element
    // of the array.
    const std::size_t length = std::min<std::size_t>(name.Length(), kMaxNameLength);
    std::copy_n(name.Bytes(), length, bytes_.begin());
    bytes_[length] = '\0';
  }
  // The pointer leads into this object, so the object must outlive the host call that receives it.
  const char* Get() const { return bytes_.data(); }
  bool Empty() const { return bytes_[0] == '\0'; }

 private:
  std::array<char, kMaxNameLength + 1> bytes_{};
};

struct OpenRequest {
  // Empty when the mode asks for no particular access, which differs from asking for read (0).
  std::optional<std::uint8_t> access_code;  // DOS access code: 0 read, 1 write, 2 both
  std::uint8_t sharing = 0;                 // DOS sharing bits 4-6
};

// Mode 0x1301 has the high byte 0x13: the low bits give 3, so access code 2, and the sharing bits
// give 0x10. Access bits of 4 to 7 come out as codes 3 to 6, which are not refused here but in
// OpenOrCreate.
OpenRequest DecodeOpenRequest(std::uint16_t mode) {
  const auto request = static_cast<std::uint8_t>(mode >> 8);
  OpenRequest decoded;
  const auto access = static_cast<std::uint8_t>(request & 0x07);
  if (access != 0) decoded.access_code = static_cast<std::uint8_t>(access - 1);
  decoded.sharing = static_cast<std::uint8_t>(request & 0x70);
  return decoded;
}

// The modes are compared as whole numbers, not as flags: 3 is refused although it is 1 and 2
// together.
bool IsKnownMode(std::uint16_t mode_number) {
  return mode_number == kModeInput || mode_number == kModeOutput || mode_number == kModeRecord ||
         mode_number == kModeAppend || mode_number == kModeBinary;
}

bool IsValidFileNumber(std::int16_t file_number) {
  return file_number >= 1 && file_number <= kFileNumberCount;
}

// Needs a number that passed IsValidFileNumber; 0 would wrap to a huge index.
std::size_t SlotIndex(std::int16_t file_number) {
  return static_cast<std::size_t>(file_number - 1);
}

}  // namespace

RecordFiles::RecordFiles(FileSystem& host, ErrorCode& error_code)
    : host_(host), error_code_(error_code) {}

// Set replaces what was noted, so a success also wipes the code of the operation before it.
HostError RecordFiles::Kept(HostError error) {
  error_code_.Set(error);
  return error;
}

Text RecordFiles::FileExists(Text name) {
  const PreparedName prepared(name);
  error_code_.Clear();
  const HostError error = prepared.Empty() ? host_.FindNextFile(found_name_)
                                           : host_.FindFirstFile(prepared.Get(), found_name_);
  // A name left from an earlier search must not pass for a match.
  if (error) found_name_.length = 0;
  return {found_name_.bytes.data(), found_name_.length};
}

HostError RecordFiles::RenameFile(Text old_name, Text new_name) {
  const PreparedName prepared_old(old_name);
  const PreparedName prepared_new(new_name);
  return Kept(host_.RenameFile(prepared_old.Get(), prepared_new.Get()));
}

HostError RecordFiles::RemoveFile(Text name) {
  const PreparedName prepared(name);
  return Kept(host_.RemoveFile(prepared.Get()));
}

HostError RecordFiles::SurveyFolder(std::span<const Text> names, std::span<Spellings> spellings) {
  // PreparedName has no default constructor, so each element needs its own initializer; a change
  // of kMostSurveyedNames has to be followed here.
  std::array<PreparedName, kMostSurveyedNames> prepared{PreparedName(Text()), PreparedName(Text())};
  std::array<const char*, kMostSurveyedNames> pointers{};
  const std::size_t count = std::min({names.size(), spellings.size(), prepared.size()});
  for (std::size_t i = 0; i < count; ++i) {
    prepared[i] = PreparedName(names[i]);
    // These pointers lead into `prepared`, which therefore has to stay in place until the host
    // returns.
    pointers[i] = prepared[i].Get();
  }
  return Kept(host_.SurveyFolder(std::span(pointers).first(count), spellings.first(count)));
}

HostError RecordFiles::EnterFolder(const char* folder) { return Kept(host_.EnterFolder(folder)); }

HostError RecordFiles::RememberStartFolder() { return Kept(host_.RememberStartFolder()); }

HostError RecordFiles::LeaveFolder() { return Kept(host_.LeaveFolder()); }

HostError RecordFiles::LockFolder(LockRequest request, LockState& state) {
  // Set beforehand, so that a call that fails without storing a state does not look like a lock
  // that was taken.
  state = LockState::kBusy;
  return Kept(host_.LockFolder(request, state));
}

HostError RecordFiles::IsSameFile(std::int16_t file_number, Text name, bool& same) {
  const PreparedName prepared(name);
  same = false;
  HostHandle handle = 0;
  HostError error = LookupHandle(file_number, handle);
  if (!error) error = host_.IsSameFile(handle, prepared.Get(), same);
  if (error) same = false;
  return Kept(error);
}

HostError RecordFiles::FreeSpace(SpaceLeft& space) {
  space = {};
  return Kept(host_.FreeSpace(space));
}

HostError RecordFiles::CheckFolderWritable() { return Kept(host_.CheckFolderWritable()); }

HostError RecordFiles::CheckUpgradeLimits(std::int16_t file_number, LimitsAsked asked,
                                          UpgradeLimits& limits) {
  limits = {};
  HostHandle handle = 0;
  HostError error = LookupHandle(file_number, handle);
  if (!error) error = host_.CheckUpgradeLimits(handle, asked, limits);
  if (error) limits = {};
  return Kept(error);
}

// Only checks and finds the slot, without marking it. The caller fills it after the host
// succeeded, so a failed open leaves the number free.
HostError RecordFiles::ClaimSlot(std::int16_t file_number, FileSlot*& slot) {
  if (!IsValidFileNumber(file_number)) return {kBadFileNumber, 0};
  slot = &table_[SlotIndex(file_number)];
  if (slot->InUse()) return {kFileNumberInUse, 0};
  return {};
}

// Zero has to be refused because SeekRecord reads a stored length of 0 as counting in single
// bytes.
HostError RecordFiles::TakeRecordLength(std::int16_t requested, std::int16_t& length) {
  if (requested == 0) return {kRequestNotPossible, 0};
  length = requested == -1 ? kDefaultRecordLength : requested;
  return {};
}

HostError RecordFiles::OpenRecordFile(Text name, std::int16_t file_number,
                                      std::int16_t record_length, std::uint16_t mode) {
  const PreparedName prepared(name);
  return Kept(OpenOrCreate(prepared.Get(), file_number, record_length, mode));
}

// The number, sharing bits, mode, record length and access code are all checked before the host
// touches a file, so a refused request neither creates nor empties one. The order also decides
// which code wins: a number already open gives 55 even if the mode is unknown too.
HostError RecordFiles::OpenOrCreate(const char* name, std::int16_t file_number,
                                    std::int16_t record_length, std::uint16_t mode) {
  FileSlot* slot = nullptr;
  if (const HostError error = ClaimSlot(file_number, slot)) return error;
  const OpenRequest request = DecodeOpenRequest(mode);
  if (request.sharing != 0 && host_.DosMajorVersion() < 3) return {kRequestNotPossible, 0};
  const auto mode_number = static_cast<std::uint16_t>(mode & 0xFF);
  if (!IsKnownMode(mode_number)) return {kRequestNotPossible, 0};
  // Stays 0 in every mode but 4, which makes record numbers count bytes.
  std::int16_t length = 0;
  if (mode_number == kModeRecord) {
    if (const HostError error = TakeRecordLength(record_length, length)) return error;
  }

  // Without a request the file is opened for both reading and writing. Mode 1 overrides whatever
  // was asked, even a code that the next check would refuse with 12.
  std::uint8_t access_code = request.access_code.value_or(2);
  if (mode_number == kModeInput) access_code = 0;
  if (access_code > 2) return {kInvalidAccessCode, 0};
  const auto access = static_cast<FileAccess>(access_code);

  HostHandle handle = 0;
  if (mode_number == kModeOutput) {
    if (const HostError error =
            host_.CreateFile(name, CreateMode::kTruncate, FileAccess::kWrite, nullptr, handle)) {
      return error;
    }
    // This handle only served to empty the file; the open below gets a new one with the access and
    // sharing that were asked for.
    host_.CloseFile(handle);
  }
  HostError error = host_.OpenFile(name, access, request.sharing, handle);
  if (error.code == kDosFileNotFound && mode_number != kModeInput) {
    // The create hands back its own handle, so nothing can take the new name in between.
    error = host_.CreateFile(name, CreateMode::kNew, access, nullptr, handle);
  }
  if (!error && mode_number == kModeAppend) {
    error = PositionForAppend(handle);
    // No slot holds the handle yet, so nothing could close it later.
    if (error) host_.CloseFile(handle);
  }
  if (!error) *slot = {true, handle, length};
  return error;
}

HostError RecordFiles::CreateRecordFile(Text name, std::int16_t file_number,
                                        std::int16_t record_length, std::int16_t access_like) {
  const PreparedName prepared(name);
  return Kept(CreateLike(prepared.Get(), file_number, record_length, access_like));
}

HostError RecordFiles::CreateLike(const char* name, std::int16_t file_number,
                                  std::int16_t record_length, std::int16_t access_like) {
  // The model is looked up first: an unopened `access_like` gives 6 before anything is created. If
  // both numbers are the same open one, ClaimSlot answers 55.
  HostHandle model = 0;
  if (const HostError error = LookupHandle(access_like, model)) return error;
  FileSlot* slot = nullptr;
  if (const HostError error = ClaimSlot(file_number, slot)) return error;
  std::int16_t length = 0;
  if (const HostError error = TakeRecordLength(record_length, length)) return error;
  HostHandle handle = 0;
  const HostError error =
      host_.CreateFile(name, CreateMode::kNew, FileAccess::kReadWrite, &model, handle);
  // A new file that failed and could not be removed again stays open under this number, so
  // that the caller takes it back as its own.
  bool stays = !error;
  // After a failed create, the handle counts as the new file only if the host confirms that `name`
  // is that very file; a failed comparison counts as no.
  if (error && host_.IsSameFile(handle, name, stays)) stays = false;
  // The slot can be filled although an error is returned, so after a failure IsOpen tells whether
  // there is a file to close.
  if (stays) *slot = {true, handle, length};
  return error;
}

HostError RecordFiles::CheckAccessCanBeKept(std::int16_t file_number, AccessCheck& check) {
  check = {};
  HostHandle handle = 0;
  HostError error = LookupHandle(file_number, handle);
  // Unlike the limits in CheckUpgradeLimits, `check` is not reset after a failure, so what the
  // host stored there reaches the caller along with the error.
  if (!error) error = host_.CheckAccessCanBeKept(handle, check);
  return Kept(error);
}

// Text files of old end in 1Ah marks; an append writes over them.
HostError RecordFiles::PositionForAppend(HostHandle handle) {
  // Walks back one byte at a time. With 10 bytes of which the last two are marks, it reads offsets
  // 9 and 8, stops at the byte at 7 and leaves `end` at 8. An empty file skips the loop.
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
  // Needed even when no mark was found, since the reads moved the position.
  return host_.SeekFile(handle, end);
}

HostError RecordFiles::LookupHandle(std::int16_t file_number, HostHandle& handle) {
  // Standard error has no slot, so it is answered before the table is consulted.
  if (file_number == kStandardErrorFileNumber) {
    handle = host_.StandardHandle(StandardStream::kError);
    return {};
  }
  if (!IsOpen(file_number)) return {kBadFileNumber, 0};
  handle = table_[SlotIndex(file_number)].handle;
  return {};
}

HostError RecordFiles::SeekRecord(HostHandle handle, std::int16_t file_number,
                                  std::int32_t record_number) {
  const std::int16_t record_length =
      IsValidFileNumber(file_number) ? table_[SlotIndex(file_number)].record_length : 0;
  // Positions are unsigned 32-bit byte offsets and wrap as such.
  const auto index = static_cast<std::uint32_t>(record_number) - 1u;
  // Record 3 of length 128 starts at 2 * 128 = 256; with length 0, record 11 starts at byte 10.
  const std::uint32_t position =
      record_length == 0 ? index : index * static_cast<std::uint32_t>(record_length);
  return host_.SeekFile(handle, position);
}

HostError RecordFiles::ReadRecord(std::int16_t file_number, std::int32_t record_number,
                                  std::span<std::byte> buffer, std::uint16_t count,
                                  std::size_t& arrived) {
  // `arrived` is both the count TransferRecord examines and the variable the lambda fills, so the
  // short-read check sees the host's result.
  return TransferRecord(
      file_number, record_number, count, kShortRead, arrived,
      [&](HostHandle handle) { return host_.ReadFile(handle, buffer.first(count), arrived); });
}

HostError RecordFiles::FileLength(std::int16_t file_number, std::uint32_t& length) {
  length = 0;
  HostHandle handle = 0;
  HostError error = LookupHandle(file_number, handle);
  if (!error) error = host_.FileLength(handle, length);
  if (error) length = 0;
  return Kept(error);
}

HostError RecordFiles::WriteRecord(std::int16_t file_number, std::int32_t record_number,
                                   std::span<const std::byte> buffer, std::uint16_t count) {
  // Stays local: the caller learns of a short write by code 61, not by how many bytes went out.
  std::size_t written = 0;
  return TransferRecord(
      file_number, record_number, count, kShortWrite, written,
      [&](HostHandle handle) { return host_.WriteFile(handle, buffer.first(count), written); });
}

// What a failed seek returned is dropped once the transfer is made. The run transfers only
// record 1 of files it has just opened, which start at that position anyway.
template <typename Transfer>
HostError RecordFiles::TransferRecord(std::int16_t file_number, std::int32_t record_number,
                                      std::uint16_t count, std::uint16_t short_code,
                                      std::size_t& transferred, Transfer transfer) {
  // Cleared before the lookup, so a bad file number reports no bytes moved.
  transferred = 0;
  HostHandle handle = 0;
  HostError error = LookupHandle(file_number, handle);
  if (!error) {
    SeekRecord(handle, file_number, record_number);
    error = transfer(handle);
    // If 100 of 128 bytes moved without an error, the short code is returned with the cause the
    // host gave. A count of 0 is never short.
    if (!error && transferred < count) error = {short_code, error.cause};
  }
  return Kept(error);
}

HostError RecordFiles::CloseFiles(std::span<const std::int16_t> file_numbers) {
  // An empty list means every open number, so a caller that builds its list must not pass an empty
  // one to mean none.
  return Kept(file_numbers.empty() ? CloseAll() : CloseListed(file_numbers));
}

HostError RecordFiles::CloseListed(std::span<const std::int16_t> file_numbers) {
  for (auto number = file_numbers.rbegin(); number != file_numbers.rend(); ++number) {
    HostHandle handle = 0;
    if (const HostError error = LookupHandle(*number, handle)) return error;
    if (const HostError error = host_.CloseFile(handle)) return error;
    // The slot is freed only after the close succeeded, so a number that failed can be tried
    // again. A number from 1 to 15 listed twice gives 6 the second time. Number 255 has no slot to
    // free.
    if (IsValidFileNumber(*number)) table_[SlotIndex(*number)] = {};
  }
  return {};
}

HostError RecordFiles::CloseAll() {
  for (std::int16_t number = kFileNumberCount; number >= 1; --number) {
    FileSlot& slot = table_[SlotIndex(number)];
    if (!slot.InUse()) continue;
    const HostHandle handle = slot.handle;
    // Freed first, so a repeated call after a failure skips this number and goes on with the lower
    // ones. The handle is copied beforehand because `slot` refers to the table entry itself.
    slot = {};
    if (const HostError error = host_.CloseFile(handle)) return error;
  }
  return {};
}

bool RecordFiles::IsOpen(std::int16_t file_number) const {
  // The range check must come first, as it guards the index. Number 255 is not open by this test,
  // though LookupHandle accepts it.
  return IsValidFileNumber(file_number) && table_[SlotIndex(file_number)].InUse();
}

bool RecordFiles::TakesSharingRequests() { return host_.DosMajorVersion() >= 3; }

Text RecordFiles::DescribeError(HostError error) {
  // A cause takes precedence over the code, so a short write with a host cause is described in the
  // host's words and one without by the table.
  if (error.cause != 0) {
    const char* words = host_.DescribeError(error.cause);
    // Capped because the length is passed in 16 bits: 70000 characters would otherwise wrap to
    // 4464.
    return {words, static_cast<std::uint16_t>(std::min<std::size_t>(std::strlen(words), 0xFFFF))};
  }
  const std::string_view words = WordsOf(error.code);
  return {words.data(), static_cast<std::uint16_t>(words.size())};
}

}  // namespace quorvane
