// HOSTCASE RESULTS [ROOMY-FOLDER]: the contract cases (tests/host/contract_cases.h) against the
// DOS host on DOS's own file system, then what only the DOS host does. Each case works in a
// folder of its own under the current one and writes one line to RESULTS: "PASS name",
// "FAIL name: what", or "SKIP name: why"; the last line is "END" and the number of cases, so
// that a program that stopped half way is seen. ROOMY-FOLDER, when given, has about 4 KiB of
// room left, for the cases of a full disk.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "contract_cases.h"
#include "dos_files.h"
#include "host/dos/directory_search.h"
#include "host/dos/dos_calls.h"
#include "host/dos/dos_host.h"
#include "host/dos/errors.h"
#include "host/dos/held_requests.h"

namespace {

using namespace quorvane;
using quorvane::dos::DosHost;
using quorvane::testing::contract::CaseChecks;
using quorvane::testing::contract::ContractWorld;
using quorvane::testing::contract::HostName;
using quorvane::testing::contract::Listing;
using quorvane::testing::contract::Pattern;

constexpr std::size_t kLineCapacity = 256;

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
    for (const std::string_view part : {first, second, separator, detail}) {
      for (const char c : part) {
        if (length + 2 < line.size()) line[length++] = c;
      }
    }
    line[length++] = '\r';
    line[length++] = '\n';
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

// The first failure of a case, or why it was skipped.
class FirstFailure final : public CaseChecks {
 public:
  void Fail(std::string_view what) override { Keep(what); }
  void FailNumber(std::string_view what, std::uint64_t, std::uint64_t) override { Keep(what); }
  void Skip(std::string_view why) override { skipped_ = Keep(why); }
  std::string_view Failure() const { return {words_.data(), length_}; }
  bool Skipped() const { return skipped_; }

 private:
  // A case's words may be made for the call: they are copied.
  bool Keep(std::string_view words) {
    if (length_ != 0) return false;
    length_ = std::min(words.size(), words_.size());
    std::copy_n(words.begin(), length_, words_.begin());
    return true;
  }

  std::array<char, 160> words_{};
  std::size_t length_ = 0;
  bool skipped_ = false;
};

// `entry` of `folder` as DOS names it: "\" between folders.
HostName InFolder(std::string_view folder, std::string_view entry) {
  std::array<char, 160> path{};
  std::size_t length = 0;
  const bool separated = folder.empty() || folder.back() == '\\';
  for (const std::string_view part : {folder, std::string_view(separated ? "" : "\\"), entry}) {
    for (const char c : part) {
      if (length + 1 < path.size()) path[length++] = c == '/' ? '\\' : c;
    }
  }
  return {std::string_view(path.data(), length)};
}

// One case's world: a folder of its own under the current one, which a host of its own has
// entered, as the program enters the folder it is given; the files beside the host are made
// and seen by straight DOS calls.
class DosWorld final : public ContractWorld {
 public:
  DosWorld(const char* folder, const char* roomy) : folder_(folder), roomy_(roomy) {
    testing::dos::MakeFolder(folder);
    host_.EnterFolder(folder);
  }
  ~DosWorld() {
    LetGoOfTheFile();
    if (limited_) RemoveFilesBesideTheFiller();
  }

  FileSystem& Host() override { return host_; }
  HostName NameOf(std::string_view entry) override { return InFolder({}, entry); }
  HostName FolderNameOf(std::string_view entry) override { return InFolder(folder_, entry); }
  HostName Spelling(std::string_view entry) override {
    std::array<char, 24> spelled{};
    const std::size_t length = std::min(entry.size(), spelled.size());
    std::transform(
        entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(length), spelled.begin(),
        [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return {std::string_view(spelled.data(), length)};
  }
  bool KeepsLongNames() override { return false; }
  std::string_view DeviceName() override { return "CON"; }
  bool ChecksReadTheFile() override { return false; }
  bool KeepsFolderLocks() override { return false; }

  void AddFile(std::string_view entry, Pattern bytes) override {
    std::array<std::byte, 64> area{};
    const std::size_t count = std::min(bytes.count, area.size());
    bytes.FillFirst(std::span(area).first(count));
    testing::dos::WriteWholeFile(FolderNameOf(entry).Get(), area.data(), count);
  }
  void AddFolder(std::string_view entry) override {
    testing::dos::MakeFolder(FolderNameOf(entry).Get());
  }
  Listing List() override {
    Listing listing;
    dos::DirectorySearch search;
    dos::FoundEntry entry;
    for (std::uint16_t error =
             search.First(FolderNameOf("*.*").Get(), dos::kAnyEntryAttributes, entry);
         error == 0; error = search.Next(entry)) {
      const std::string_view name(entry.name.data());
      if (name.starts_with('.')) continue;
      if ((entry.attributes & dos::kDirectoryAttribute) != 0) {
        listing.AddFolder(name);
        continue;
      }
      static std::array<std::byte, 2048> bytes;
      const long read =
          testing::dos::ReadWholeFile(FolderNameOf(name).Get(), bytes.data(), bytes.size());
      const std::size_t count = read < 0 ? 0 : static_cast<std::size_t>(read);
      listing.AddFile(name, entry.size, testing::contract::Digest(std::span(bytes).first(count)));
    }
    return listing;
  }
  std::span<std::byte> Scratch(std::size_t size) override {
    static std::array<std::byte, 9 * 1024> scratch;
    return std::span(scratch).first(std::min(size, scratch.size()));
  }
  void EnterTheFolder() override { host_.EnterFolder(folder_); }
  std::string_view LimitSpace(std::size_t bytes) override {
    if (roomy_ == nullptr) return "no folder with little room given";
    folder_ = roomy_;
    limited_ = true;
    host_.EnterFolder(folder_);
    SpaceLeft space;
    if (host_.FreeSpace(space) || space.bytes > bytes) return "the folder given has more room";
    return {};
  }
  std::string_view HoldTheFolderElsewhere(int) override {
    return "DOS runs one program at a time and keeps no locks of folders";
  }
  // DOSBox, where these cases run, keeps no SHARE; the FreeDOS tests hold a file open under
  // a stand-in for it.
  std::string_view HoldTheFileElsewhere(std::string_view) override {
    return "without SHARE, DOS keeps no account of who has a file open";
  }
  void LetGoOfTheFile() override {}
  std::string_view RemoveElsewhere(std::string_view) override {
    return "DOS keeps no identity of a file beside its name: a file put in the place of an open "
           "one, of its size, date and time, stands for it";
  }
  std::string_view MakeTheFolderUnchangeable() override {
    return "DOS has no rights on folders, and a write-protected diskette shows only at a write";
  }

 private:
  // What the cases of a full disk made there, so that the next one finds its room again.
  void RemoveFilesBesideTheFiller() {
    dos::DirectorySearch search;
    dos::FoundEntry entry;
    for (std::uint16_t error = search.First(FolderNameOf("*.*").Get(), dos::kFileAttributes, entry);
         error == 0; error = search.Next(entry)) {
      const std::string_view name(entry.name.data());
      if (name == "FILLER.BIN") continue;
      dos::Registers remove;
      remove.ax = dos::Function(0x41);
      const HostName path = FolderNameOf(name);
      remove.dx = dos::Near(path.Get());
      dos::CallDos(remove);
    }
  }

  const char* folder_;
  const char* roomy_;
  bool limited_ = false;
  DosHost host_;
};

// What only the DOS host does.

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

bool Expect(CaseChecks& check, bool holds, std::string_view what) {
  if (!holds) check.Fail(what);
  return holds;
}

void EnteringAMissingDriveIs3(ContractWorld& world, CaseChecks& check) {
  Expect(check, world.Host().EnterFolder("Q:\\").code == kDosPathNotFound, "a missing drive is 3");
}

// DOS calls interrupt 24h on a critical error; here the test calls it as DOS would, with "drive
// not ready" (2) in DI and fail, retry and ignore allowed in AH.
void ACriticalErrorFailsTheCallAndNamesTheError(ContractWorld& world, CaseChecks& check) {
  Expect(check, VectorOf(0x24).segment == dos::CodeSegment(), "the host took interrupt 24h");
  std::uint16_t ax = 0x3800;
  asm volatile("int $0x24" : "+a"(ax) : "D"(std::uint16_t{2}) : "cc", "memory");
  Expect(check, dos::Low(ax) == 3, "the handler answers fail");
  const HostError error = dos::FromDos(83);
  Expect(check, error.code == 21 && error.cause == 21, "the failure is the drive not ready");
  Expect(check, std::string_view(world.Host().DescribeError(error.cause)) == "drive not ready",
         "its words");
  Expect(check, dos::FromDos(83).code == 83, "the critical error counts once");
}

// Ctrl-C (23h) is the host's for the whole run; while the files change, Ctrl-Break (1Bh) is too,
// and DOS's own end of the program leads through the host. Both, raised here as the BIOS and
// DOS raise them, are held; the release puts 1Bh and the terminate address back and says that
// a request came, which then ends the program.
void CtrlCAndCtrlBreakAreHeldAndSaidToHaveCome(ContractWorld&, CaseChecks& check) {
  const Vector control_break = VectorOf(0x1B);
  const std::uint16_t psp = dos::ProgramPrefix();
  const Vector terminate = {dos::ReadFarWord(psp, 0x0A), dos::ReadFarWord(psp, 0x0C)};
  Expect(check, VectorOf(0x23).segment == dos::CodeSegment(), "Ctrl-C is the host's");
  Expect(check, !dos::ReleaseBreaks(), "nothing was held before the hold");
  dos::HoldBreaks();
  Expect(check, VectorOf(0x1B).segment == dos::CodeSegment(), "Ctrl-Break is taken");
  Expect(check, dos::ReadFarWord(psp, 0x0C) == dos::CodeSegment(),
         "DOS's end goes through the host");
  asm volatile("int $0x1B\n\tint $0x23" ::: "cc", "memory");
  Expect(check, dos::ReleaseBreaks(), "the release says a request was held");
  Expect(check, VectorOf(0x1B) == control_break, "Ctrl-Break put back");
  Expect(check,
         dos::ReadFarWord(psp, 0x0A) == terminate.offset &&
             dos::ReadFarWord(psp, 0x0C) == terminate.segment,
         "the terminate address put back");
  Expect(check, VectorOf(0x23).segment == dos::CodeSegment(), "Ctrl-C still the host's");
}

struct Named {
  std::string_view name;
  testing::contract::Case run;
};

#define QUORVANE_CONTRACT_CASE(name) Named{#name, testing::contract::name},
constexpr Named kCases[] = {
    QUORVANE_HOST_CONTRACT_CASES(QUORVANE_CONTRACT_CASE)
        Named{"EnteringAMissingDriveIs3", EnteringAMissingDriveIs3},
    Named{"ACriticalErrorFailsTheCallAndNamesTheError", ACriticalErrorFailsTheCallAndNamesTheError},
    Named{"CtrlCAndCtrlBreakAreHeldAndSaidToHaveCome", CtrlCAndCtrlBreakAreHeldAndSaidToHaveCome},
};
#undef QUORVANE_CONTRACT_CASE

// A folder of its own for each case: K1, K2, ...
std::array<char, 4> FolderFor(std::size_t index) {
  const std::size_t number = index + 1;
  if (number < 10) return {'K', static_cast<char>('0' + number), '\0', '\0'};
  return {'K', static_cast<char>('0' + number / 10), static_cast<char>('0' + number % 10), '\0'};
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) return 2;
  Results results(argv[1]);
  if (!results.Open()) return 1;
  const char* roomy = argc > 2 ? argv[2] : nullptr;
  constexpr std::size_t kCount = sizeof kCases / sizeof kCases[0];
  static_assert(kCount < 100);
  for (std::size_t i = 0; i < kCount; ++i) {
    const std::array<char, 4> folder = FolderFor(i);
    FirstFailure check;
    {
      DosWorld world(folder.data(), roomy);
      kCases[i].run(world, check);
    }
    if (check.Failure().empty()) {
      results.Line("PASS ", kCases[i].name);
    } else {
      results.Line(check.Skipped() ? "SKIP " : "FAIL ", kCases[i].name, check.Failure());
    }
  }
  const std::array<char, 2> digits = {static_cast<char>('0' + kCount / 10),
                                      static_cast<char>('0' + kCount % 10)};
  results.Line("END ", std::string_view(digits.data(), 2));
  return 0;
}
