/*
 * Checks a host's FileSystem against the DOS behaviour the utility counts on, one free function to
 * a case. A case has its ContractWorld make files and folders, calls the host, and compares the
 * error codes and the folder's contents with what the contract asks, reporting to CaseChecks. The
 * Expect helpers record a failure and also return whether the check held, so that a case can stop
 * where its next step would need the failed one. File contents come from a Pattern and are
 * compared through digests kept in sorted Listings. Calls that take no path, such as the survey,
 * the free space and the folder lock, act on the current folder, so the cases call EnterTheFolder
 * before them.
 */
#include "contract_cases.h"

#include <algorithm>

namespace quorvane::testing::contract {

// The byte depends only on the seed and the index, so expected contents can be worked out again
// without a stored copy. With seed 1, byte 0 is 97 + 7 = 104 and byte 1 is 135. The term index >>
// 8 keeps the bytes from repeating every 256: byte 256 is 105, not 104. As 97 is odd, two seeds
// that differ modulo 256 differ at every index.
std::byte Pattern::At(std::size_t index) const {
  return std::byte(static_cast<std::uint8_t>(seed * 97u + index * 31u + (index >> 8) + 7u));
}

// Starts at index 0 whatever the span's length and does not look at count, so the caller must size
// the span to match the pattern it will compare with.
void Pattern::FillFirst(std::span<std::byte> bytes) const {
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = At(i);
}

namespace {

// Also the digest of no bytes at all, which is what an empty file must have in a listing.
constexpr std::uint32_t kDigestStart = 2166136261u;

// One step of 32-bit FNV-1a: exclusive-or first, then multiply, with the product wrapping modulo
// 2^32. Both Digest overloads go through it, which is what makes their results comparable.
std::uint32_t DigestStep(std::uint32_t digest, std::byte b) {
  return (digest ^ static_cast<std::uint8_t>(b)) * 16777619u;
}

}  // namespace

std::uint32_t Digest(std::span<const std::byte> bytes) {
  std::uint32_t digest = kDigestStart;
  for (const std::byte b : bytes) digest = DigestStep(digest, b);
  return digest;
}

// Gives the same value as filling a buffer of count bytes from the pattern and digesting that, but
// needs no buffer. Expected listings are built this way, without reading anything back through the
// host under test.
std::uint32_t Digest(Pattern pattern) {
  std::uint32_t digest = kDigestStart;
  for (std::size_t i = 0; i < pattern.count; ++i) digest = DigestStep(digest, pattern.At(i));
  return digest;
}

// Joins the parts with nothing between them. What does not fit is dropped without a sign, and the
// last byte of text_ is never written here, which leaves room for the terminating zero.
HostName::HostName(std::initializer_list<std::string_view> parts) {
  for (const std::string_view part : parts) {
    for (const char c : part) {
      if (length_ + 1 < text_.size()) text_[length_++] = c;
    }
  }
}

// A long name is cut so that the last byte of the entry's name stays unwritten: Insert and
// Contains read the name up to its terminating zero. The digest is the caller's to supply, and
// must come from Digest for two listings to agree.
void Listing::AddFile(std::string_view name, std::uint32_t size, std::uint32_t digest) {
  Entry entry;
  std::copy_n(name.begin(), std::min(name.size(), entry.name.size() - 1), entry.name.begin());
  entry.size = size;
  entry.digest = digest;
  Insert(entry);
}

// A folder carries no size or digest of its own; the folder flag is what sets it apart from an
// empty file of the same name.
void Listing::AddFolder(std::string_view name) {
  Entry entry;
  std::copy_n(name.begin(), std::min(name.size(), entry.name.size() - 1), entry.name.begin());
  entry.folder = true;
  Insert(entry);
}

// Compares letter by letter with case, unlike the host's lookups: it tells whether this exact
// spelling is in the listing.
bool Listing::Contains(std::string_view name) const {
  for (std::size_t i = 0; i < count; ++i) {
    if (std::string_view(entries[i].name.data()) == name) return true;
  }
  return false;
}

// Keeps the entries sorted by name, so two listings of the same folder are equal whatever order
// their entries were added in. Larger names move up one place until the new one fits: adding B to
// A, C moves C to index 2 and puts B at index 1.
void Listing::Insert(const Entry& entry) {
  // A full listing drops the entry but remembers that it did. The test also keeps the write to
  // entries[count] below within the array.
  if (count == entries.size()) {
    overflowed = true;
    return;
  }
  std::size_t at = count;
  while (at > 0 &&
         std::string_view(entry.name.data()) < std::string_view(entries[at - 1].name.data())) {
    entries[at] = entries[at - 1];
    --at;
  }
  entries[at] = entry;
  ++count;
}

namespace {

// Hands the outcome back so that the caller can leave the case; a caller that ignores it goes on
// and may record further failures.
bool Expect(CaseChecks& check, bool holds, std::string_view what) {
  if (!holds) check.Fail(what);
  return holds;
}

// Reports both values on a mismatch. Enum values are cast to a number by the callers to come
// through here.
bool ExpectNumber(CaseChecks& check, std::uint64_t seen, std::uint64_t wanted,
                  std::string_view what) {
  if (seen != wanted) check.FailNumber(what, seen, wanted);
  return seen == wanted;
}

// Looks at the code alone. A cause that comes with code 0, as on a short write, does not fail this
// check.
bool ExpectCode(CaseChecks& check, HostError error, std::uint16_t code, std::string_view what) {
  return ExpectNumber(check, error.code, code, what);
}

// For calls that must fail where the contract does not fix the number: any code but 0 will do.
bool ExpectFailure(CaseChecks& check, HostError error, std::string_view what) {
  return Expect(check, error.code != 0, what);
}

// Opened as the upgrade opens its data file: denying all others, which still lets this process
// rename it.
HostHandle OpenDenyingAll(ContractWorld& world, CaseChecks& check, std::string_view entry,
                          FileAccess access) {
  // A failed open is recorded under the entry's name and does not end the case. The caller owns
  // the handle and closes it.
  HostHandle handle = 0;
  ExpectCode(check, world.Host().OpenFile(world.NameOf(entry).Get(), access, kDosDenyAll, handle),
             0, entry);
  return handle;
}

// A file a case expects to find: the name it was made under, and the pattern whose length and
// digest it must have.
struct Expected {
  std::string_view entry;
  Pattern bytes;
};

// The listing of files made as `files` are, spelled as the world's folder spells them.
Listing ListingOf(ContractWorld& world, std::initializer_list<Expected> files) {
  Listing listing;
  for (const Expected& file : files) {
    listing.AddFile(world.Spelling(file.entry).View(), static_cast<std::uint32_t>(file.bytes.count),
                    Digest(file.bytes));
  }
  return listing;
}

// A listing that overflowed never passes, since it could equal the wanted one while the entry that
// differs was dropped.
bool ExpectListing(CaseChecks& check, const Listing& seen, const Listing& wanted,
                   std::string_view what) {
  return Expect(check, !seen.overflowed && seen == wanted, what);
}

// A case that found what it needs missing here ends with the reason.
bool SkipUnlessDone(CaseChecks& check, std::string_view why_not) {
  // An empty reason means the world did what was asked, and the case goes on. On true the caller
  // must return at once, having closed what it holds open.
  if (why_not.empty()) return false;
  check.Skip(why_not);
  return true;
}

}  // namespace

// Separates a name that is not there from a path that cannot be followed: the first is 18, the
// second 3, and a wildcard changes neither. A file used as a folder, as in PLAIN.TXT/PLAIN.TXT,
// counts as a path that cannot be followed.
void AFindWithNoMatchAnswers18AndOneInAMissingFolder3(ContractWorld& world, CaseChecks& check) {
  FileSystem& host = world.Host();
  world.AddFile("PLAIN.TXT", {});
  // The folder's name matches the pattern exactly, so the find below shows that only files are
  // answered.
  world.AddFolder("FOLDER.CHP");
  struct Find {
    std::string_view pattern;
    std::uint16_t code;
  };
  for (const Find& find :
       {Find{"QUORVANE.CHP", kDosNoMoreFiles}, Find{"FOLDER.CHP", kDosNoMoreFiles},
        Find{"MISSING.*", kDosNoMoreFiles}, Find{"NOFOLDER/PLAIN.TXT", kDosPathNotFound},
        Find{"NOFOLDER/*", kDosPathNotFound}, Find{"PLAIN.TXT/PLAIN.TXT", kDosPathNotFound}}) {
    FoundName found;
    ExpectCode(check, host.FindFirstFile(world.NameOf(find.pattern).Get(), found), find.code,
               find.pattern);
  }
  // The one file found in another letter case, as it is spelled, and then no more.
  FoundName found;
  if (!ExpectCode(check, host.FindFirstFile(world.NameOf("plain.txt").Get(), found), 0,
                  "a file found in another letter case")) {
    return;
  }
  Expect(check, found.View() == world.Spelling("PLAIN.TXT").View(), "the file, as it is spelled");
  // FindNextFile takes no pattern: it continues the search that the last successful FindFirstFile
  // began, so no other find may come between the two.
  ExpectCode(check, host.FindNextFile(found), kDosNoMoreFiles, "no more files");
}

void EnteringAMissingFolderOrAFileAnswers3(ContractWorld& world, CaseChecks& check) {
  FileSystem& host = world.Host();
  world.AddFile("PLAIN.TXT", {});
  world.AddFolder("FOLDER");
  for (const std::string_view folder : {"NOFOLDER", "NOFOLDER/DEEPER", "PLAIN.TXT"}) {
    ExpectCode(check, host.EnterFolder(world.FolderNameOf(folder).Get()), kDosPathNotFound, folder);
  }
  // The world puts the current folder back afterwards.
  world.EnterTheFolder();
  // The one entry that succeeds comes last, because it moves the current folder away from the
  // world's own.
  ExpectCode(check, host.EnterFolder(world.FolderNameOf("FOLDER").Get()), 0, "a folder entered");
}

// A folder is there but cannot be opened as a file, so it answers 5 and not 2. The caller can thus
// tell a free name from one that is taken by something else.
void OpeningAMissingNameAnswers2AndAFolder5(ContractWorld& world, CaseChecks& check) {
  FileSystem& host = world.Host();
  world.AddFolder("FOLDER.CHP");
  struct Open {
    std::string_view entry;
    std::uint16_t code;
  };
  for (const Open& open :
       {Open{"QUORVANE.CHP", kDosFileNotFound}, Open{"FOLDER.CHP", kDosAccessDenied}}) {
    HostHandle handle = 0;
    ExpectCode(check, host.OpenFile(world.NameOf(open.entry).Get(), FileAccess::kRead, 0, handle),
               open.code, open.entry);
  }
  // A world with no device to offer returns an empty name and this part is left out. The device's
  // name goes to the host as it stands, not through NameOf, as it is no entry of the folder.
  if (const std::string_view device = world.DeviceName(); !device.empty()) {
    HostHandle handle = 0;
    ExpectCode(check, host.OpenFile(HostName{device}.Get(), FileAccess::kRead, 0, handle),
               kDosAccessDenied, device);
  }
}

void ARenameOntoANameInAnyLetterCaseAnswers5AndChangesNothing(ContractWorld& world,
                                                              CaseChecks& check) {
  FileSystem& host = world.Host();
  // The two files have the same length but different seeds, so one replacing the other would show
  // in the digest even though names and sizes could still look right.
  world.AddFile("A", {5, 1});
  world.AddFile("b", {5, 2});
  const Listing before = world.List();
  for (const std::string_view target : {"b", "B"}) {
    ExpectCode(check, host.RenameFile(world.NameOf("A").Get(), world.NameOf(target).Get()),
               kDosAccessDenied, target);
  }
  ExpectCode(check, host.RenameFile(world.NameOf("MISSING").Get(), world.NameOf("C").Get()),
             kDosFileNotFound, "a missing file renamed");
  ExpectListing(check, world.List(), before, "the refused renames changed nothing");

  // The source name too is found in any letter case: the file was made as A and is renamed as a.
  ExpectCode(check, host.RenameFile(world.NameOf("a").Get(), world.NameOf("C").Get()), 0,
             "a rename to a free name");
  ExpectListing(check, world.List(), ListingOf(world, {{"C", {5, 1}}, {"b", {5, 2}}}),
                "the file under its new name, the other as it was");
}

// With or without the access of an open file to take, as the upgrade makes its new file.
void AnExclusiveCreateOntoANameInAnyLetterCaseAnswers5AndChangesNothing(ContractWorld& world,
                                                                        CaseChecks& check) {
  FileSystem& host = world.Host();
  world.AddFile("taken", {3, 3});
  world.AddFile("model", {3, 4});
  world.AddFolder("FOLDER");
  // Taken first: a file that the host holds open denying all others may not be read meanwhile.
  const Listing before = world.List();
  const HostHandle model = OpenDenyingAll(world, check, "model", FileAccess::kRead);
  // The first round passes no model and the second the open one. The cast is needed because the
  // braced list must have a single element type, and a bare nullptr and &model have two.
  for (const HostHandle* access_like : {static_cast<const HostHandle*>(nullptr), &model}) {
    for (const std::string_view name : {"taken", "TAKEN", "FOLDER"}) {
      HostHandle handle = 0;
      ExpectCode(check,
                 host.CreateFile(world.NameOf(name).Get(), CreateMode::kNew, FileAccess::kWrite,
                                 access_like, handle),
                 kDosAccessDenied,
                 HostName{name, access_like != nullptr ? " like the model" : ""}.View());
    }
  }
  HostHandle created = 0;
  if (!ExpectCode(check,
                  host.CreateFile(world.NameOf("FRESH").Get(), CreateMode::kNew,
                                  FileAccess::kReadWrite, &model, created),
                  0, "a create of a free name")) {
    return;
  }
  // Both handles are closed before the folder is listed again, since the model is held denying all
  // others and the listing has to read it.
  ExpectCode(check, host.CloseFile(created), 0, "the new file's close");
  ExpectCode(check, host.CloseFile(model), 0, "the model's close");
  // The refused creates changed nothing.
  Listing after = before;
  // Built from the earlier listing rather than from ListingOf, which knows files only: the folder
  // made above has to stay in the comparison.
  after.AddFile(world.Spelling("FRESH").View(), 0, Digest(Pattern{}));
  ExpectListing(check, world.List(), after, "only the new file added");
}

void ATruncatingCreateAndARemoveTakeTheEntryInAnotherLetterCase(ContractWorld& world,
                                                                CaseChecks& check) {
  FileSystem& host = world.Host();
  world.AddFile("data", {7, 4});
  world.AddFile("other", {7, 5});
  HostHandle handle = 0;
  if (!ExpectCode(check,
                  host.CreateFile(world.NameOf("DATA").Get(), CreateMode::kTruncate,
                                  FileAccess::kWrite, nullptr, handle),
                  0, "a truncating create")) {
    return;
  }
  ExpectCode(check, host.CloseFile(handle), 0, "its close");
  // The entry keeps the spelling data although the create asked for DATA. A host that made a
  // second entry, or renamed the first, fails here.
  ExpectListing(check, world.List(), ListingOf(world, {{"data", {}}, {"other", {7, 5}}}),
                "the file cut to nothing under its own name");

  ExpectCode(check, host.RemoveFile(world.NameOf("OTHER").Get()), 0, "a remove");
  ExpectListing(check, world.List(), ListingOf(world, {{"data", {}}}), "the other file gone");
}

void IsSameFileFollowsTheOpenFileAcrossARenameAndAnswersNoForAMissingName(ContractWorld& world,
                                                                          CaseChecks& check) {
  FileSystem& host = world.Host();
  world.AddFile("FIRST", {4, 6});
  // Given the same bytes as FIRST on purpose, so that a host comparing contents instead of
  // identity would answer yes for it.
  world.AddFile("SECOND", {4, 6});
  const HostHandle first = OpenDenyingAll(world, check, "FIRST", FileAccess::kRead);
  if (!ExpectCode(check, host.RenameFile(world.NameOf("FIRST").Get(), world.NameOf("MOVED").Get()),
                  0, "the open file's rename")) {
    return;
  }
  struct Question {
    std::string_view name;
    bool same;
  };
  for (const Question& question :
       {Question{"MOVED", true}, Question{"SECOND", false}, Question{"FIRST", false}}) {
    // Starts as the wrong answer, so a call that returns 0 without setting it is caught. The last
    // question asks for FIRST, which no longer exists: that is a plain no with code 0, not an
    // error.
    bool same = !question.same;
    ExpectCode(check, host.IsSameFile(first, world.NameOf(question.name).Get(), same), 0,
               question.name);
    Expect(check, same == question.same, question.name);
  }
  ExpectCode(check, host.CloseFile(first), 0, "the close");
}

// The upgrade looks once more at the new file it wrote, before the close, to say it is complete.
void IsSameFileKnowsANewFileThatIsWrittenAndNotYetClosed(ContractWorld& world, CaseChecks& check) {
  FileSystem& host = world.Host();
  world.AddFile("MODEL", {4, 13});
  const HostHandle model = OpenDenyingAll(world, check, "MODEL", FileAccess::kRead);
  HostHandle created = 0;
  if (!ExpectCode(check,
                  host.CreateFile(world.NameOf("NEW").Get(), CreateMode::kNew,
                                  FileAccess::kReadWrite, &model, created),
                  0, "the create")) {
    return;
  }
  // The buffer belongs to the world and is only borrowed here.
  const std::span<std::byte> bytes = world.Scratch(1382);
  Pattern{1382, 14}.FillFirst(bytes);
  std::size_t transferred = 0;
  ExpectCode(check, host.WriteFile(created, bytes, transferred), 0, "the write");
  bool same = false;
  ExpectCode(check, host.IsSameFile(created, world.NameOf("NEW").Get(), same), 0, "the question");
  Expect(check, same, "the new file is the one open");
  ExpectCode(check, host.CloseFile(created), 0, "the new file's close");
  ExpectCode(check, host.CloseFile(model), 0, "the model's close");
}

// Another program removed the open file, and may have put another under its name.
void IsSameFileAnswersNoOnceTheOpenFileIsRemovedAndForAFileInItsPlace(ContractWorld& world,
                                                                      CaseChecks& check) {
  FileSystem& host = world.Host();
  world.AddFile("DATA", {4, 10});
  const HostHandle data = OpenDenyingAll(world, check, "DATA", FileAccess::kRead);
  // SkipUnlessDone does not fit here, because the file is already open and must be closed before
  // the case is left.
  if (const std::string_view why_not = world.RemoveElsewhere("DATA"); !why_not.empty()) {
    ExpectCode(check, host.CloseFile(data), 0, "the close");
    check.Skip(why_not);
    return;
  }
  bool same = true;
  ExpectCode(check, host.IsSameFile(data, world.NameOf("DATA").Get(), same), 0, "the question");
  Expect(check, !same, "a removed file is no longer under its name");
  // The handle still refers to the removed file while a new one takes its name with the same
  // length and bytes. Only the identity of the file can tell them apart.
  world.AddFile("DATA", {4, 10});
  same = true;
  ExpectCode(check, host.IsSameFile(data, world.NameOf("DATA").Get(), same), 0, "the question");
  Expect(check, !same, "another file with the same bytes is another file");
  ExpectCode(check, host.CloseFile(data), 0, "the close");
}

// The upgrade opens its data file denying all others: refused while another has it open.
void ADenyAllOpenOfAFileThatAnotherHasOpenAnswers32UntilItIsLetGo(ContractWorld& world,
                                                                  CaseChecks& check) {
  FileSystem& host = world.Host();
  world.AddFile("DATA", {4, 11});
  if (SkipUnlessDone(check, world.HoldTheFileElsewhere("DATA"))) return;
  HostHandle handle = 0;
  ExpectCode(check,
             host.OpenFile(world.NameOf("DATA").Get(), FileAccess::kRead, kDosDenyAll, handle),
             kDosSharingViolation, "an open while another has the file");
  // The same open is made again with nothing else changed, so its success shows that the refusal
  // came from the other holder alone.
  world.LetGoOfTheFile();
  if (!ExpectCode(check,
                  host.OpenFile(world.NameOf("DATA").Get(), FileAccess::kRead, kDosDenyAll, handle),
                  0, "an open once the other let go")) {
    return;
  }
  ExpectCode(check, host.CloseFile(handle), 0, "the close");
}

// A read stops at the end of the file without a failure, and tells how far it got.
void AReadPastTheEndMovesWhatIsThereAndThenNothing(ContractWorld& world, CaseChecks& check) {
  FileSystem& host = world.Host();
  const Pattern pattern{10, 12};
  world.AddFile("SHORT", pattern);
  const HostHandle handle = OpenDenyingAll(world, check, "SHORT", FileAccess::kRead);
  std::uint32_t length = 0;
  ExpectCode(check, host.FileLength(handle, length), 0, "the length");
  ExpectNumber(check, length, 10, "the length");
  // From offset 4 of 10 bytes, six are left, fewer than the 16 the buffer has room for.
  if (!ExpectCode(check, host.SeekFile(handle, 4), 0, "the seek")) return;
  std::array<std::byte, 16> buffer{};
  // 99 is neither of the counts expected below, so a host that leaves the count unset is noticed.
  std::size_t transferred = 99;
  ExpectCode(check, host.ReadFile(handle, buffer, transferred), 0, "a read past the end");
  if (!ExpectNumber(check, transferred, 6, "the bytes read up to the end")) return;
  bool as_written = true;
  // buffer[0] is the file's byte 4, hence the shift by four. It also proves that the seek took
  // effect.
  for (std::size_t i = 0; i < 6; ++i) as_written = as_written && buffer[i] == pattern.At(4 + i);
  Expect(check, as_written, "the last six bytes");
  transferred = 99;
  ExpectCode(check, host.ReadFile(handle, buffer, transferred), 0, "a read at the end");
  ExpectNumber(check, transferred, 0, "the bytes read at the end");
  ExpectCode(check, host.CloseFile(handle), 0, "the close");
}

// In one pass, each name's entries in any letter case, spelled as they are, with their kinds;
// an entry whose name only contains or starts with one is none of them.
void TheSurveyFindsEachNameInAnyLetterCaseWithItsKind(ContractWorld& world, CaseChecks& check) {
  FileSystem& host = world.Host();
  world.AddFile("quorvane.chp", {4, 13});
  world.AddFolder("QUORVANE.OLD");
  world.AddFile("QUORVANE.TXT", {});
  // The near misses must be names the folder can hold. XQUORVANE has nine letters and
  // QUORVANE.CHP.BAK two dots, so where names are limited to eight and three characters, shorter
  // ones take their place.
  if (world.KeepsLongNames()) {
    world.AddFile("XQUORVANE.CHP", {});
    world.AddFile("QUORVANE.CHP.BAK", {});
  } else {
    world.AddFile("XQUORVAN.CHP", {});
    world.AddFile("QUORVANE.CH", {});
  }
  world.EnterTheFolder();
  const std::array<const char*, 2> names = {"QUORVANE.CHP", "QUORVANE.OLD"};
  std::array<Spellings, 2> spellings{};
  if (!ExpectCode(check, host.SurveyFolder(names, spellings), 0, "the survey")) return;
  struct Found {
    HostName name;
    EntryKind kind;
  };
  // In the order of names above, because the survey answers each name at its own index.
  const std::array<Found, 2> wanted = {
      Found{world.Spelling("quorvane.chp"), EntryKind::kFile},
      Found{world.Spelling("QUORVANE.OLD"), EntryKind::kDirectory}};
  for (std::size_t i = 0; i < names.size(); ++i) {
    // total counts the entries found and held those kept in entries. entries[0] may be read only
    // once held is known to be 1.
    if (!ExpectNumber(check, spellings[i].total, 1, names[i]) ||
        !ExpectNumber(check, spellings[i].held, 1, names[i])) {
      return;
    }
    const Spellings::Entry& entry = spellings[i].entries[0];
    Expect(check, entry.name.View() == wanted[i].name.View(), "spelled as on the disk");
    ExpectNumber(check, static_cast<std::uint8_t>(entry.kind),
                 static_cast<std::uint8_t>(wanted[i].kind), names[i]);
    Expect(check, !entry.link, "no link");
  }
  const std::array<const char*, 1> missing = {"MISSING.CHP"};
  std::array<Spellings, 1> none{};
  // A stale count, which the survey must set back to 0 even when it finds nothing.
  none[0].total = 5;
  if (!ExpectCode(check, host.SurveyFolder(missing, none), 0, "a survey that finds nothing")) {
    return;
  }
  ExpectNumber(check, none[0].total, 0, "entries found for a missing name");
  ExpectNumber(check, none[0].held, 0, "entries kept for a missing name");
}

// Where the folder keeps names apart by letter case, every spelling counts, beyond those kept.
void TheSurveyCountsEverySpellingAndKeepsTheFirstOnes(ContractWorld& world, CaseChecks& check) {
  FileSystem& host = world.Host();
  constexpr std::string_view kName = "QUORVANE.CHP";
  // One more than the survey can keep, so that total and held have to differ.
  const std::size_t spelled = Spellings::kCapacity + 1;
  for (std::size_t i = 0; i < spelled; ++i) {
    std::array<char, kName.size()> spelling{};
    std::copy(kName.begin(), kName.end(), spelling.begin());
    for (std::size_t bit = 0; bit < 4; ++bit) {
      // Each of the low four bits of i puts one of the first four letters in lower case: i = 5,
      // binary 0101, gives qUoRVANE.CHP. Four bits make 16 distinct spellings, so
      // Spellings::kCapacity may not grow beyond 15 without more bits here.
      if ((i >> bit & 1) != 0) spelling[bit] = static_cast<char>(spelling[bit] - 'A' + 'a');
    }
    world.AddFile(std::string_view(spelling.data(), spelling.size()), {});
  }
  const Listing made = world.List();
  // Where letter case does not keep names apart, the later files fall on the first one's entry,
  // the count comes out lower and the case does not apply.
  if (made.count != spelled) {
    check.Skip("this folder holds one entry for all spellings of a name");
    return;
  }
  world.EnterTheFolder();
  const std::array<const char*, 1> names = {kName.data()};
  std::array<Spellings, 1> spellings{};
  if (!ExpectCode(check, host.SurveyFolder(names, spellings), 0, "the survey")) return;
  ExpectNumber(check, spellings[0].total, spelled, "every spelling counted");
  if (!ExpectNumber(check, spellings[0].held, Spellings::kCapacity, "spellings kept")) return;
  // Which spellings are kept is left open. Each must be one that the folder really holds, and no
  // two may be the same.
  for (std::size_t i = 0; i < Spellings::kCapacity; ++i) {
    const std::string_view kept = spellings[0].entries[i].name.View();
    Expect(check, made.Contains(kept), "a kept spelling is in the folder");
    for (std::size_t j = 0; j < i; ++j) {
      Expect(check, spellings[0].entries[j].name.View() != kept, "each spelling kept once");
    }
  }
}

void FreeSpaceIsWhatTheFolderHasRoomFor(ContractWorld& world, CaseChecks& check) {
  FileSystem& host = world.Host();
  world.EnterTheFolder();
  SpaceLeft space;
  if (!ExpectCode(check, host.FreeSpace(space), 0, "the free space")) return;
  Expect(check, space.bytes > 0, "some room");
  // Every file system in use hands out units of 512 bytes or a multiple of them.
  Expect(check, space.allocation_unit >= 512 && space.allocation_unit % 512 == 0,
         "an allocation unit of whole sectors");

  constexpr std::size_t kRoom = 64 * 1024;
  // The checks above run in every world; what follows needs a world that can limit the room.
  if (SkipUnlessDone(check, world.LimitSpace(kRoom))) return;
  world.EnterTheFolder();
  if (!ExpectCode(check, host.FreeSpace(space), 0, "the free space")) return;
  const std::uint64_t bytes = space.bytes;
  Expect(check, bytes > 0, "some room left");
  Expect(check, bytes <= kRoom, "no more room than was left");
  // No more than that fits.
  HostHandle handle = 0;
  if (!ExpectCode(check,
                  host.CreateFile(world.NameOf("BIG").Get(), CreateMode::kNew, FileAccess::kWrite,
                                  nullptr, handle),
                  0, "the create")) {
    return;
  }
  // Asks for 4096 bytes more than the host said were free: with 65536 reported, 69632 are offered.
  // If more than the reported number goes in, the report was wrong.
  const std::span<std::byte> more = world.Scratch(static_cast<std::size_t>(bytes) + 4096);
  Pattern{more.size(), 14}.FillFirst(more);
  std::size_t transferred = 0;
  ExpectCode(check, host.WriteFile(handle, more, transferred), 0, "a write of more than the room");
  Expect(check, transferred <= bytes, "no more written than the room");
  host.CloseFile(handle);
}

void TheFolderIsWritableUnlessItMayNotBeChanged(ContractWorld& world, CaseChecks& check) {
  FileSystem& host = world.Host();
  world.EnterTheFolder();
  ExpectCode(check, host.CheckFolderWritable(), 0, "a folder that may be changed");
  // The positive answer has been checked by now, so a world that cannot protect its folder still
  // tests that half.
  if (SkipUnlessDone(check, world.MakeTheFolderUnchangeable())) return;
  world.EnterTheFolder();
  ExpectCode(check, host.CheckFolderWritable(), kDosAccessDenied, "a folder that may not");
}

void AHandleThatIsNotOpenFailsEveryCallWithNoOtherEffect(ContractWorld& world, CaseChecks& check) {
  FileSystem& host = world.Host();
  const Pattern open_bytes{4, 8};
  world.AddFile("CLOSED", {4, 7});
  world.AddFile("OPEN", open_bytes);
  const HostHandle closed = OpenDenyingAll(world, check, "CLOSED", FileAccess::kReadWrite);
  if (!ExpectCode(check, host.CloseFile(closed), 0, "the close")) return;
  // Opened after the other file's close, so it may be given the same number. Each call below on
  // the closed handle must fail rather than reach this file.
  const HostHandle open = OpenDenyingAll(world, check, "OPEN", FileAccess::kReadWrite);
  const Listing before = world.List();

  std::array<std::byte, 4> bytes{};
  std::size_t transferred = 0;
  UpgradeLimits limits;
  std::uint32_t length = 0;
  bool same = false;
  AccessCheck access;
  HostHandle created = 0;
  ExpectFailure(check, host.CloseFile(closed), "close");
  ExpectFailure(check, host.SeekFile(closed, 0), "seek");
  ExpectFailure(check, host.FileLength(closed, length), "length");
  ExpectFailure(check, host.ReadFile(closed, bytes, transferred), "read");
  ExpectFailure(check, host.WriteFile(closed, bytes, transferred), "write");
  ExpectFailure(check, host.IsSameFile(closed, world.NameOf("CLOSED").Get(), same), "same");
  // In a world where these two checks do not read the file, they cannot be expected to notice a
  // closed handle.
  if (world.ChecksReadTheFile()) {
    ExpectFailure(check, host.CheckAccessCanBeKept(closed, access), "access");
    ExpectFailure(check, host.CheckUpgradeLimits(closed, LimitsAsked::kEvery, limits), "limits");
  }
  ExpectFailure(check,
                host.CreateFile(world.NameOf("NEW").Get(), CreateMode::kNew, FileAccess::kWrite,
                                &closed, created),
                "create like");
  ExpectListing(check, world.List(), before, "nothing changed");

  // OPEN has exactly four bytes. Had the failed read above gone to it, its position would now be
  // at the end and this read would return nothing.
  ExpectCode(check, host.ReadFile(open, bytes, transferred), 0, "the open file's read");
  bool as_written = transferred == bytes.size();
  for (std::size_t i = 0; i < bytes.size(); ++i)
    as_written = as_written && bytes[i] == open_bytes.At(i);
  Expect(check, as_written, "the open file's bytes");
  ExpectCode(check, host.CloseFile(open), 0, "the open file's close");
}

// The next file may be given the number of the one closed last: the closed handle is not that.
void ClosingTwiceNeverClosesTheFileThatTookTheNumber(ContractWorld& world, CaseChecks& check) {
  FileSystem& host = world.Host();
  const Pattern next_bytes{4, 8};
  world.AddFile("FIRST", {4, 7});
  world.AddFile("NEXT", next_bytes);
  const HostHandle first = OpenDenyingAll(world, check, "FIRST", FileAccess::kRead);
  if (!ExpectCode(check, host.CloseFile(first), 0, "the close")) return;
  const HostHandle next = OpenDenyingAll(world, check, "NEXT", FileAccess::kRead);
  ExpectFailure(check, host.CloseFile(first), "the second close");
  std::array<std::byte, 4> bytes{};
  std::size_t transferred = 0;
  ExpectCode(check, host.ReadFile(next, bytes, transferred), 0, "the next file's read");
  // One byte is enough to tell the files apart: byte 0 of NEXT, seed 8, is 783 modulo 256 = 15,
  // and that of FIRST, seed 7, is 174.
  Expect(check, transferred == bytes.size() && bytes[0] == next_bytes.At(0), "its bytes");
  ExpectCode(check, host.CloseFile(next), 0, "the next file's close");
}

void AWriteBeyondTheRoomLeftIsAShortTransferWithItsCause(ContractWorld& world, CaseChecks& check) {
  FileSystem& host = world.Host();
  constexpr std::size_t kRoom = 16 * 1024;
  if (SkipUnlessDone(check, world.LimitSpace(kRoom))) return;
  HostHandle handle = 0;
  if (!ExpectCode(check,
                  host.CreateFile(world.NameOf("BIG").Get(), CreateMode::kNew, FileAccess::kWrite,
                                  nullptr, handle),
                  0, "the create")) {
    return;
  }
  // Four times the room, 64 KiB into 16 KiB, so the write cannot complete.
  const std::span<std::byte> bytes = world.Scratch(4 * kRoom);
  Pattern{bytes.size(), 9}.FillFirst(bytes);
  std::size_t transferred = 0;
  // Running out of room is reported in two places: the code stays 0, the cause is set and the
  // count falls short. Whoever calls WriteFile must therefore compare the count with the size
  // asked for, and not rely on the code.
  const HostError error = host.WriteFile(handle, bytes, transferred);
  ExpectCode(check, error, 0, "a short write is no failure");
  Expect(check, error.cause != 0, "a short write has its cause");
  Expect(check, transferred < bytes.size(), "fewer bytes written than asked");
  host.CloseFile(handle);
}

// Held by another, the lock is busy to a probe and a try, and a wait takes it once the other
// lets go; a probe takes nothing.
void TheFolderLockIsProbedTriedAndWaitedForUntilTheOtherHolderLetsGo(ContractWorld& world,
                                                                     CaseChecks& check) {
  FileSystem& host = world.Host();
  world.EnterTheFolder();
  struct Step {
    LockRequest request;
    LockState state;
  };
  if (!world.KeepsFolderLocks()) {
    // No other holder to keep out, and nothing to lock: every request says so.
    for (const LockRequest request :
         {LockRequest::kProbe, LockRequest::kTake, LockRequest::kWait}) {
      // Starts as a state that would be wrong here, so that each request has to set it.
      LockState state = LockState::kHeld;
      ExpectCode(check, host.LockFolder(request, state), 0, "a lock request");
      ExpectNumber(check, static_cast<std::uint8_t>(state),
                   static_cast<std::uint8_t>(LockState::kNotKept), "no lock kept");
    }
    return;
  }
  LockState state = LockState::kNotKept;
  // This probe has to leave the lock free, because the other holder takes it next.
  ExpectCode(check, host.LockFolder(LockRequest::kProbe, state), 0, "a probe");
  ExpectNumber(check, static_cast<std::uint8_t>(state), static_cast<std::uint8_t>(LockState::kFree),
               "a probe of a free folder");
  if (SkipUnlessDone(check, world.HoldTheFolderElsewhere(2000))) return;
  // The order matters. The probe and the try must come while the other still holds the lock, and
  // the wait then lasts until it is let go. The last try shows that asking again for a lock
  // already held answers held, not busy.
  for (const Step& step :
       {Step{LockRequest::kProbe, LockState::kBusy}, Step{LockRequest::kTake, LockState::kBusy},
        Step{LockRequest::kWait, LockState::kHeld}, Step{LockRequest::kTake, LockState::kHeld}}) {
    // Reset before each request, as kNotKept is the answer to none of these steps.
    state = LockState::kNotKept;
    ExpectCode(check, host.LockFolder(step.request, state), 0, "a lock request");
    ExpectNumber(check, static_cast<std::uint8_t>(state), static_cast<std::uint8_t>(step.state),
                 "the lock's state after a probe, a try, a wait and a try");
  }
}

}  // namespace quorvane::testing::contract
