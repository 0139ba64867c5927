// HOSTCASE RESULTS [ROOMY-FOLDER]: the contract of host.h, case by case, against the DOS host
// on DOS's own file system. Each case works in a folder of its own under the current one and
// writes one line to RESULTS: "PASS name", "FAIL name: what", or "SKIP name: why"; the last line
// is "END" and the number of cases, so that a program that stopped half way is seen.
// ROOMY-FOLDER, when given, has about 4 KiB of room left, for the case of a full disk.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dos_files.h"
#include "host/dos/directory_search.h"
#include "host/dos/dos_calls.h"
#include "host/dos/errors.h"
#include "host/dos/dos_host.h"
#include "host/dos/held_requests.h"

namespace {

using namespace quorvane;
using quorvane::dos::DosHost;

constexpr std::size_t kLineCapacity = 160;

class Results {
 public:
  explicit Results(const char* path) {
    dos::Registers create;
    create.ax = dos::Function(0x3C);
    create.dx = dos::Near(path);
    if (!dos::CallDos(create)) handle_ = create.ax;
  }
  bool Open() const { return handle_ != 0; }
  // The parts, then ": " and `detail` where there is one.
  void Line(std::string_view first, std::string_view second = {}, std::string_view detail = {}) {
    std::array<char, kLineCapacity> line{};
    std::size_t length = 0;
    const std::string_view separator = detail.empty() ? "" : ": ";
    for (const std::string_view part :
         {first, second, separator, detail, std::string_view("\r\n")}) {
      for (const char c : part) {
        if (length < line.size()) line[length++] = c;
      }
    }
    dos::Registers write;
    write.ax = dos::Function(0x40);
    write.bx = handle_;
    write.cx = static_cast<std::uint16_t>(length);
    write.dx = dos::Near(line.data());
    dos::CallDos(write);
  }

 private:
  std::uint16_t handle_ = 0;
};

// One case: its folder, a host that works in it, and the first failure seen.
class Case {
 public:
  explicit Case(const char* folder) : folder_(folder) {
    testing::dos::MakeFolder(folder);
    entered_ = !host.EnterFolder(folder);
    Expect(entered_, "the case's folder can be entered");
  }
  void Expect(bool holds, std::string_view what) {
    if (!holds && failure_.empty()) failure_ = what;
  }
  void ExpectCode(HostError error, std::uint16_t code, std::string_view what) {
    Expect(error.code == code, what);
  }
  std::string_view Failure() const { return failure_; }

  // The world beside the host: entries made and seen by straight DOS calls.
  dos::DosPath Path(const char* name) const {
    dos::DosPath path{};
    std::size_t at = 0;
    for (const char* part : {folder_, "\\", name}) {
      for (; *part != '\0' && at + 1 < path.size(); ++part) path[at++] = *part;
    }
    return path;
  }
  void AddFile(const char* name, std::uint8_t seed, std::size_t count) {
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<std::uint8_t>(seed * 31 + i);
    Expect(testing::dos::WriteWholeFile(Path(name).data(), bytes.data(), count), "a file is made");
  }
  void AddFolder(const char* name) {
    Expect(testing::dos::MakeFolder(Path(name).data()), "a folder is made");
  }
  // The size of entry `name`, -1 when there is none; folders are -2.
  long SizeOf(const char* name) {
    dos::DirectorySearch search;
    dos::FoundEntry entry;
    if (search.First(Path(name).data(), dos::kAnyEntryAttributes, entry) != 0) return -1;
    if ((entry.attributes & dos::kDirectoryAttribute) != 0) return -2;
    return static_cast<long>(entry.size);
  }
  int CountEntries() {
    dos::DirectorySearch search;
    dos::FoundEntry entry;
    int count = 0;
    for (std::uint16_t error = search.First(Path("*.*").data(), dos::kAnyEntryAttributes, entry);
         error == 0; error = search.Next(entry)) {
      if (entry.name[0] != '.') ++count;
    }
    return count;
  }

  DosHost host;

 private:
  const char* folder_;
  bool entered_ = false;
  std::string_view failure_;
};

void FindWithNoMatch(Case& c) {
  c.AddFile("PLAIN.TXT", 1, 0);
  c.AddFolder("FOLDER.CHP");
  FoundName found;
  c.ExpectCode(c.host.FindFirstFile("QUORVANE.CHP", found), kDosNoMoreFiles, "no match is 18");
  c.ExpectCode(c.host.FindFirstFile("FOLDER.CHP", found), kDosNoMoreFiles, "a folder is no file");
  c.ExpectCode(c.host.FindFirstFile("NOFOLDER\\PLAIN.TXT", found), kDosPathNotFound,
               "a missing folder is 3");
  c.ExpectCode(c.host.FindFirstFile("PLAIN.TXT\\PLAIN.TXT", found), kDosPathNotFound,
               "a file as folder is 3");
  c.ExpectCode(c.host.FindFirstFile("plain.txt", found), 0, "a match in another case");
  c.Expect(found.View() == "PLAIN.TXT", "the match is named as DOS spells it");
  c.ExpectCode(c.host.FindNextFile(found), kDosNoMoreFiles, "one match only");
}

void EnterMissingOrFile(Case& c) {
  c.AddFile("PLAIN.TXT", 1, 0);
  DosHost other;
  c.ExpectCode(other.EnterFolder(c.Path("NOFOLDER").data()), kDosPathNotFound, "missing is 3");
  c.ExpectCode(other.EnterFolder(c.Path("PLAIN.TXT").data()), kDosPathNotFound, "a file is 3");
  c.ExpectCode(other.EnterFolder("Q:\\"), kDosPathNotFound, "a missing drive is 3");
}

void OpenMissingOrFolder(Case& c) {
  c.AddFolder("FOLDER.CHP");
  HostHandle handle = 0;
  c.ExpectCode(c.host.OpenFile("QUORVANE.CHP", FileAccess::kRead, 0, handle), kDosFileNotFound,
               "a missing name is 2");
  c.ExpectCode(c.host.OpenFile("FOLDER.CHP", FileAccess::kRead, 0, handle), kDosAccessDenied,
               "a folder is 5");
  c.ExpectCode(c.host.OpenFile("CON", FileAccess::kRead, 0, handle), kDosAccessDenied,
               "a device is 5");
}

void RenameOntoTaken(Case& c) {
  c.AddFile("A", 1, 5);
  c.AddFile("B", 2, 6);
  c.ExpectCode(c.host.RenameFile("A", "b"), kDosAccessDenied, "onto b is 5");
  c.ExpectCode(c.host.RenameFile("A", "B"), kDosAccessDenied, "onto B is 5");
  c.ExpectCode(c.host.RenameFile("MISSING", "C"), kDosFileNotFound, "a missing file is 2");
  c.Expect(c.SizeOf("A") == 5 && c.SizeOf("B") == 6 && c.CountEntries() == 2, "nothing changed");
  c.ExpectCode(c.host.RenameFile("a", "C"), 0, "a rename to a free name");
  c.Expect(c.SizeOf("A") == -1 && c.SizeOf("C") == 5 && c.CountEntries() == 2, "renamed");
}

void ExclusiveCreateOntoTaken(Case& c) {
  c.AddFile("TAKEN", 3, 3);
  c.AddFolder("FOLDER");
  HostHandle handle = 0;
  for (const char* name : {"taken", "TAKEN", "FOLDER"}) {
    c.ExpectCode(c.host.CreateFile(name, CreateMode::kNew, FileAccess::kWrite, nullptr, handle),
                 kDosAccessDenied, name);
  }
  c.Expect(c.SizeOf("TAKEN") == 3 && c.CountEntries() == 2, "nothing changed");
}

void TruncateAndRemove(Case& c) {
  c.AddFile("DATA", 4, 7);
  c.AddFile("OTHER", 5, 7);
  HostHandle handle = 0;
  c.ExpectCode(
      c.host.CreateFile("data", CreateMode::kTruncate, FileAccess::kWrite, nullptr, handle), 0,
      "a truncating create");
  c.ExpectCode(c.host.CloseFile(handle), 0, "its close");
  c.Expect(c.SizeOf("DATA") == 0, "the file is empty");
  c.ExpectCode(c.host.RemoveFile("other"), 0, "a remove");
  c.Expect(c.SizeOf("OTHER") == -1 && c.CountEntries() == 1, "the file is gone");
}

void SameFileAcrossRename(Case& c) {
  c.AddFile("FIRST", 6, 4);
  c.AddFile("SECOND", 6, 4);
  HostHandle first = 0;
  c.ExpectCode(c.host.OpenFile("FIRST", FileAccess::kRead, kDosDenyAll, first), 0, "the open");
  c.ExpectCode(c.host.RenameFile("FIRST", "MOVED"), 0, "the open file's rename");
  for (const auto& [name, expected] :
       {std::pair{"MOVED", true}, std::pair{"SECOND", false}, std::pair{"FIRST", false}}) {
    bool same = !expected;
    c.ExpectCode(c.host.IsSameFile(first, name, same), 0, "the question");
    c.Expect(same == expected, name);
  }
  c.ExpectCode(c.host.CloseFile(first), 0, "the close");
}

void HandleNotOpen(Case& c) {
  c.AddFile("CLOSED", 7, 4);
  c.AddFile("OPEN", 8, 4);
  // DOS hands out the lowest free handle: the one that stays open is opened first.
  HostHandle open = 0;
  c.ExpectCode(c.host.OpenFile("OPEN", FileAccess::kReadWrite, kDosDenyAll, open), 0, "open");
  HostHandle closed = 0;
  c.ExpectCode(c.host.OpenFile("CLOSED", FileAccess::kReadWrite, kDosDenyAll, closed), 0, "open");
  c.ExpectCode(c.host.CloseFile(closed), 0, "close");
  std::array<std::byte, 4> bytes{};
  std::size_t transferred = 0;
  std::uint32_t length = 0;
  bool same = false;
  AccessCheck check;
  HostHandle created = 0;
  c.Expect(c.host.CloseFile(closed).code != 0, "close fails");
  c.Expect(c.host.SeekFile(closed, 0).code != 0, "seek fails");
  c.Expect(c.host.FileLength(closed, length).code != 0, "length fails");
  c.Expect(c.host.ReadFile(closed, bytes, transferred).code != 0, "read fails");
  c.Expect(c.host.WriteFile(closed, bytes, transferred).code != 0, "write fails");
  c.Expect(c.host.IsSameFile(closed, "CLOSED", same).code != 0, "same fails");
  c.Expect(
      c.host.CreateFile("NEW", CreateMode::kNew, FileAccess::kWrite, &closed, created).code != 0,
      "create like fails");
  c.Expect(c.CountEntries() == 2 && c.SizeOf("CLOSED") == 4 && c.SizeOf("OPEN") == 4,
           "nothing changed");
  c.ExpectCode(c.host.ReadFile(open, bytes, transferred), 0, "the open handle reads");
  c.Expect(transferred == 4 && bytes[0] == std::byte{8 * 31 % 256}, "its bytes");
  c.ExpectCode(c.host.CloseFile(open), 0, "and closes");
  (void)check;
}

// A read stops at the end of the file without a failure, and tells how far it got.
void ShortReadAtTheEnd(Case& c) {
  c.AddFile("SHORT", 9, 10);
  HostHandle handle = 0;
  c.ExpectCode(c.host.OpenFile("SHORT", FileAccess::kRead, kDosDenyAll, handle), 0, "the open");
  std::uint32_t length = 0;
  c.ExpectCode(c.host.FileLength(handle, length), 0, "the length");
  c.Expect(length == 10, "its length is 10");
  c.ExpectCode(c.host.SeekFile(handle, 4), 0, "the seek");
  std::array<std::byte, 16> bytes{};
  std::size_t transferred = 99;
  c.ExpectCode(c.host.ReadFile(handle, bytes, transferred), 0, "a read past the end");
  c.Expect(transferred == 6 && bytes[0] == std::byte{(9 * 31 + 4) % 256} &&
               bytes[5] == std::byte{(9 * 31 + 9) % 256},
           "the last 6 bytes");
  transferred = 99;
  c.ExpectCode(c.host.ReadFile(handle, bytes, transferred), 0, "a read at the end");
  c.Expect(transferred == 0, "nothing more");
  c.ExpectCode(c.host.CloseFile(handle), 0, "the close");
}

// One pass over the folder: each name's entry in any letter case with its kind; an entry whose
// name only starts with one is none of them. DOS spells every name in capitals.
void SurveyKinds(Case& c) {
  c.AddFile("QUORVANE.CHP", 10, 4);
  c.AddFolder("QUORVANE.OLD");
  c.AddFile("QUORVANE.TXT", 11, 0);
  c.AddFile("XQUORVAN.CHP", 12, 0);
  const std::array<const char*, 2> names = {"quorvane.chp", "QUORVANE.OLD"};
  std::array<Spellings, 2> spellings{};
  c.ExpectCode(c.host.SurveyFolder(names, spellings), 0, "the survey");
  c.Expect(spellings[0].total == 1 && spellings[0].held == 1, "one data file");
  c.Expect(spellings[0].entries[0].name.View() == "QUORVANE.CHP", "spelled as on the disk");
  c.Expect(spellings[0].entries[0].kind == EntryKind::kFile, "a file");
  c.Expect(spellings[1].total == 1 && spellings[1].held == 1, "one backup");
  c.Expect(spellings[1].entries[0].kind == EntryKind::kDirectory, "a folder");
  c.Expect(!spellings[0].entries[0].link && !spellings[1].entries[0].link, "no links");
  const std::array<const char*, 1> missing = {"MISSING.CHP"};
  std::array<Spellings, 1> none{};
  none[0].total = 5;
  c.ExpectCode(c.host.SurveyFolder(missing, none), 0, "a survey that finds nothing");
  c.Expect(none[0].total == 0 && none[0].held == 0, "finds nothing");
}

// DOS runs one program at a time: there is no other holder to keep out, and nothing to lock.
void NoFolderLock(Case& c) {
  for (const LockRequest request : {LockRequest::kProbe, LockRequest::kTake, LockRequest::kWait}) {
    LockState state = LockState::kHeld;
    c.ExpectCode(c.host.LockFolder(request, state), 0, "a lock request");
    c.Expect(state == LockState::kNotKept, "no lock is kept");
  }
}

void FreeSpaceAndWritable(Case& c) {
  SpaceLeft space;
  c.ExpectCode(c.host.FreeSpace(space), 0, "the free space");
  c.Expect(space.bytes > 0, "some room");
  c.Expect(space.allocation_unit >= 512 && space.allocation_unit % 512 == 0,
           "a cluster of whole sectors");
  c.ExpectCode(c.host.CheckFolderWritable(), 0, "the folder may be changed");
}

// A write of more than the room left: a short transfer, code 0, with a cause.
void ShortWrite(DosHost& host, Results& results, const char* roomy) {
  constexpr std::string_view kName = "WriteBeyondTheRoomLeftIsShort";
  if (roomy == nullptr) {
    results.Line("SKIP ", kName, "no folder with little room given");
    return;
  }
  std::string_view failure;
  if (host.EnterFolder(roomy)) failure = "the folder can be entered";
  HostHandle handle = 0;
  if (failure.empty() &&
      host.CreateFile("BIG", CreateMode::kNew, FileAccess::kWrite, nullptr, handle)) {
    failure = "the create";
  }
  static std::array<std::byte, 16 * 1024> bytes;
  SpaceLeft room;
  if (failure.empty() &&
      (host.FreeSpace(room) || room.bytes == 0 || room.bytes >= bytes.size())) {
    failure = "the free space is the little room left";
  }
  std::size_t transferred = 0;
  if (failure.empty()) {
    const HostError error = host.WriteFile(handle, bytes, transferred);
    if (error.code != 0)
      failure = "code 0";
    else if (error.cause == 0)
      failure = "a cause";
    else if (transferred >= bytes.size())
      failure = "fewer bytes moved";
    host.CloseFile(handle);
    host.RemoveFile("BIG");
  }
  if (failure.empty())
    results.Line("PASS ", kName);
  else
    results.Line("FAIL ", kName, failure);
}

struct Vector {
  std::uint16_t offset = 0;
  std::uint16_t segment = 0;
  bool operator==(const Vector&) const = default;
};

Vector VectorOf(std::uint8_t interrupt) {
  dos::Registers get;
  get.ax = dos::Function(0x35, interrupt);
  dos::CallDos(get);
  return {get.bx, get.es};
}

// DOS calls interrupt 24h on a critical error; here the test calls it as DOS would, with "drive
// not ready" (2) in DI and fail, retry and ignore allowed in AH.
void CriticalErrorFails(Case& c) {
  c.Expect(VectorOf(0x24).segment == dos::CodeSegment(), "the host took interrupt 24h");
  std::uint16_t ax = 0x3800;
  asm volatile("int $0x24" : "+a"(ax) : "D"(std::uint16_t{2}) : "cc", "memory");
  c.Expect(dos::Low(ax) == 3, "the handler answers fail");
  const HostError error = dos::FromDos(83);
  c.Expect(error.code == 21 && error.cause == 21, "the failure is the drive not ready");
  c.Expect(std::string_view(c.host.DescribeError(error.cause)) == "drive not ready", "its words");
  c.Expect(dos::FromDos(83).code == 83, "the critical error counts once");
}

// Ctrl-C (23h) is the host's for the whole run; while the files change, Ctrl-Break (1Bh) is too,
// and DOS's own end of the program leads through the host. Both, raised here as the BIOS and
// DOS raise them, are held; the release puts 1Bh and the terminate address back and says that
// a request came, which then ends the program.
void BreaksAreHeld(Case& c) {
  const Vector control_break = VectorOf(0x1B);
  const std::uint16_t psp = dos::ProgramPrefix();
  const Vector terminate = {dos::ReadFarWord(psp, 0x0A), dos::ReadFarWord(psp, 0x0C)};
  c.Expect(VectorOf(0x23).segment == dos::CodeSegment(), "Ctrl-C is the host's");
  c.Expect(!dos::ReleaseBreaks(), "nothing was held before the hold");
  dos::HoldBreaks();
  c.Expect(VectorOf(0x1B).segment == dos::CodeSegment(), "Ctrl-Break is taken");
  c.Expect(dos::ReadFarWord(psp, 0x0C) == dos::CodeSegment(), "DOS's end goes through the host");
  asm volatile("int $0x1B\n\tint $0x23" ::: "cc", "memory");
  c.Expect(dos::ReleaseBreaks(), "the release says a request was held");
  c.Expect(VectorOf(0x1B) == control_break, "Ctrl-Break put back");
  c.Expect(dos::ReadFarWord(psp, 0x0A) == terminate.offset &&
               dos::ReadFarWord(psp, 0x0C) == terminate.segment,
           "the terminate address put back");
  c.Expect(VectorOf(0x23).segment == dos::CodeSegment(), "Ctrl-C still the host's");
}

// DOS gives the next file the number of the one closed last; the closed handle is not that.
void SecondCloseSparesTheNextFile(Case& c) {
  c.AddFile("FIRST", 7, 4);
  c.AddFile("NEXT", 8, 4);
  HostHandle first = 0;
  c.ExpectCode(c.host.OpenFile("FIRST", FileAccess::kRead, kDosDenyAll, first), 0, "open");
  c.ExpectCode(c.host.CloseFile(first), 0, "close");
  HostHandle next = 0;
  c.ExpectCode(c.host.OpenFile("NEXT", FileAccess::kRead, kDosDenyAll, next), 0, "open next");
  c.Expect(c.host.CloseFile(first).code != 0, "the second close fails");
  std::array<std::byte, 4> bytes{};
  std::size_t transferred = 0;
  c.ExpectCode(c.host.ReadFile(next, bytes, transferred), 0, "the next file still reads");
  c.Expect(transferred == 4 && bytes[0] == std::byte{8 * 31 % 256}, "its bytes");
  c.ExpectCode(c.host.CloseFile(next), 0, "and closes");
}

struct Named {
  const char* name;
  const char* folder;
  void (*run)(Case&);
};

constexpr std::array<Named, 15> kCases = {{
    {"FindWithNoMatchIs18AndInAMissingFolder3", "K1", FindWithNoMatch},
    {"EnteringAMissingFolderOrAFileIs3", "K2", EnterMissingOrFile},
    {"OpeningAMissingNameIs2AndAFolderOrDevice5", "K3", OpenMissingOrFolder},
    {"RenameOntoANameInAnyLetterCaseIs5AndChangesNothing", "K4", RenameOntoTaken},
    {"ExclusiveCreateOntoATakenNameIs5AndChangesNothing", "K5", ExclusiveCreateOntoTaken},
    {"TruncatingCreateAndRemoveTakeTheEntryInAnotherCase", "K6", TruncateAndRemove},
    {"IsSameFileFollowsTheOpenFileAcrossARename", "K7", SameFileAcrossRename},
    {"AHandleThatIsNotOpenFailsEveryCall", "K8", HandleNotOpen},
    {"ACriticalErrorFailsTheCallAndNamesTheError", "K9", CriticalErrorFails},
    {"CtrlCAndCtrlBreakAreHeldAndSaidToHaveCome", "K10", BreaksAreHeld},
    {"ClosingTwiceNeverClosesTheFileThatTookTheNumber", "K11", SecondCloseSparesTheNextFile},
    {"AReadPastTheEndMovesWhatIsThereAndThenNothing", "K12", ShortReadAtTheEnd},
    {"TheSurveyFindsEachNameInAnyLetterCaseWithItsKind", "K13", SurveyKinds},
    {"NoFolderLockIsKept", "K14", NoFolderLock},
    {"FreeSpaceIsKnownAndTheFolderIsWritable", "K15", FreeSpaceAndWritable},
}};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) return 2;
  Results results(argv[1]);
  if (!results.Open()) return 1;
  for (const Named& named : kCases) {
    Case c(named.folder);
    named.run(c);
    if (c.Failure().empty()) {
      results.Line("PASS ", named.name);
    } else {
      results.Line("FAIL ", named.name, c.Failure());
    }
  }
  DosHost host;
  ShortWrite(host, results, argc > 2 ? argv[2] : nullptr);
  // The cases of the table and the full disk's.
  constexpr std::size_t kCount = kCases.size() + 1;
  static_assert(kCount < 100);
  const std::array<char, 2> digits = {static_cast<char>('0' + kCount / 10),
                                      static_cast<char>('0' + kCount % 10)};
  results.Line("END ", std::string_view(digits.data(), 2));
  return 0;
}
