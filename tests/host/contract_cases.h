// The contract of the files and folders of the host interface (file_system.h), case by case,
// written once: GoogleTest runs each case against the host of the build on the real file
// system and against the in-memory host (host_contract_test.cc), and a DOS program of the tests
// runs each against the DOS host in DOSBox (tests/dos/host_contract_cases.cc), so that the
// layers above read the same answers from every host.
//
// The cases build for DOS too: no exceptions, no heap, nothing of the standard library beyond
// its header-only parts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "host/file_system.h"

namespace quorvane::testing::contract {

// Bytes made from a seed, the same on every host: what a case puts in a file and expects back.
struct Pattern {
  std::size_t count = 0;
  std::uint8_t seed = 0;

  std::byte At(std::size_t index) const;
  void FillFirst(std::span<std::byte> bytes) const;
};

// A digest of bytes, by which a listing tells two files' contents apart.
std::uint32_t Digest(std::span<const std::byte> bytes);
std::uint32_t Digest(Pattern pattern);

// A name as a world hands it to the host, zero-terminated.
class HostName {
 public:
  HostName() = default;
  // The parts one after another, cut to what the area holds.
  HostName(std::initializer_list<std::string_view> parts);
  const char* Get() const { return text_.data(); }
  std::string_view View() const { return {text_.data(), length_}; }

 private:
  std::array<char, 512> text_{};
  std::size_t length_ = 0;
};

// The entries of a world's folder, as the world sees them beside the host, in the order of
// their names' bytes.
struct Listing {
  struct Entry {
    std::array<char, 24> name{};  // as the folder spells it, zero-filled
    bool folder = false;
    std::uint32_t size = 0;    // a file's; 0 for a folder
    std::uint32_t digest = 0;  // of a file's bytes; 0 for a folder
    bool operator==(const Entry&) const = default;
  };
  std::array<Entry, 16> entries{};
  std::size_t count = 0;
  bool overflowed = false;  // more entries than the listing holds

  void AddFile(std::string_view name, std::uint32_t size, std::uint32_t digest);
  void AddFolder(std::string_view name);
  bool Contains(std::string_view name) const;
  bool operator==(const Listing&) const = default;

 private:
  void Insert(const Entry& entry);
};

// A folder of the host under test and what may be done to it beside the host. A call that can
// be made only on some hosts returns why it cannot be made here, or nothing when it was made.
class ContractWorld {
 public:
  virtual FileSystem& Host() = 0;
  // The name to hand the host for `entry` of the world's folder, in which "/" separates folders.
  virtual HostName NameOf(std::string_view entry) = 0;
  // The name to hand EnterFolder for `entry` of the world's folder: the program enters every
  // folder as the command line names it, from where it started.
  virtual HostName FolderNameOf(std::string_view entry) = 0;
  // How the folder spells an entry made as `entry`: as it is, or in capitals on DOS.
  virtual HostName Spelling(std::string_view entry) = 0;
  // Whether the folder keeps names longer than DOS's eight letters and three.
  virtual bool KeepsLongNames() = 0;
  // A name that the host takes for a device, not a file; empty where there is none.
  virtual std::string_view DeviceName() = 0;
  // Whether the host's checks of access and of limits read the file open under the handle they
  // are given; DOS's look at the folder alone.
  virtual bool ChecksReadTheFile() = 0;
  // Whether the host keeps locks of folders; DOS runs one program at a time and keeps none.
  virtual bool KeepsFolderLocks() = 0;

  virtual void AddFile(std::string_view entry, Pattern bytes) = 0;
  virtual void AddFolder(std::string_view entry) = 0;
  virtual Listing List() = 0;
  // Room for `size` bytes that a case writes, or for as many as the world has (at least
  // 8 KiB, twice what a world of little room leaves); valid until the next call.
  virtual std::span<std::byte> Scratch(std::size_t size) = 0;
  // Makes the folder the host's current one, for the calls that work there.
  virtual void EnterTheFolder() = 0;
  // Leaves only about `bytes` of room for the files of the folder, which is empty then, and
  // makes it the host's current one.
  virtual std::string_view LimitSpace(std::size_t bytes) = 0;
  // Has another holder than the host take the folder's lock and let go of it after
  // `milliseconds`.
  virtual std::string_view HoldTheFolderElsewhere(int milliseconds) = 0;
  // Keeps `entry` open, as another program would, until LetGoOfTheFile.
  virtual std::string_view HoldTheFileElsewhere(std::string_view entry) = 0;
  virtual void LetGoOfTheFile() = 0;
  // Removes `entry` as another program would, also while the host has it open.
  virtual std::string_view RemoveElsewhere(std::string_view entry) = 0;
  // Makes the folder, empty then, one this process may not change.
  virtual std::string_view MakeTheFolderUnchangeable() = 0;

 protected:
  ~ContractWorld() = default;
};

// Where a case reports what did not hold. A case goes on after a failure unless it cannot, and
// returns at once after a skip.
class CaseChecks {
 public:
  virtual void Fail(std::string_view what) = 0;
  // A number that was not the one wanted.
  virtual void FailNumber(std::string_view what, std::uint64_t seen, std::uint64_t wanted) = 0;
  virtual void Skip(std::string_view why) = 0;

 protected:
  ~CaseChecks() = default;
};

using Case = void (*)(ContractWorld& world, CaseChecks& check);

// Every case, by name: each runner makes one test of each, under that name.
#define QUORVANE_HOST_CONTRACT_CASES(CASE)                                   \
  CASE(AFindWithNoMatchAnswers18AndOneInAMissingFolder3)                     \
  CASE(EnteringAMissingFolderOrAFileAnswers3)                                \
  CASE(OpeningAMissingNameAnswers2AndAFolder5)                               \
  CASE(ARenameOntoANameInAnyLetterCaseAnswers5AndChangesNothing)             \
  CASE(AnExclusiveCreateOntoANameInAnyLetterCaseAnswers5AndChangesNothing)   \
  CASE(ATruncatingCreateAndARemoveTakeTheEntryInAnotherLetterCase)           \
  CASE(IsSameFileFollowsTheOpenFileAcrossARenameAndAnswersNoForAMissingName) \
  CASE(IsSameFileKnowsANewFileThatIsWrittenAndNotYetClosed)                  \
  CASE(IsSameFileAnswersNoOnceTheOpenFileIsRemovedAndForAFileInItsPlace)     \
  CASE(ADenyAllOpenOfAFileThatAnotherHasOpenAnswers32UntilItIsLetGo)         \
  CASE(AReadPastTheEndMovesWhatIsThereAndThenNothing)                        \
  CASE(TheSurveyFindsEachNameInAnyLetterCaseWithItsKind)                     \
  CASE(TheSurveyCountsEverySpellingAndKeepsTheFirstOnes)                     \
  CASE(FreeSpaceIsWhatTheFolderHasRoomFor)                                   \
  CASE(TheFolderIsWritableUnlessItMayNotBeChanged)                           \
  CASE(AHandleThatIsNotOpenFailsEveryCallWithNoOtherEffect)                  \
  CASE(ClosingTwiceNeverClosesTheFileThatTookTheNumber)                      \
  CASE(AWriteBeyondTheRoomLeftIsAShortTransferWithItsCause)                  \
  CASE(TheFolderLockIsProbedTriedAndWaitedForUntilTheOtherHolderLetsGo)

#define QUORVANE_DECLARE_CONTRACT_CASE(name) void name(ContractWorld& world, CaseChecks& check);
QUORVANE_HOST_CONTRACT_CASES(QUORVANE_DECLARE_CONTRACT_CASE)
#undef QUORVANE_DECLARE_CONTRACT_CASE

}  // namespace quorvane::testing::contract
