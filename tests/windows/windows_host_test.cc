// What only the Windows host does, on the real file system in scratch folders (under wine on
// the build machine): short names, sharing, the DACL and attributes a new file keeps, the
// system's words, and standard output kept while requests are held.
#include <gtest/gtest.h>

#include "host/windows/win32.h"
// Declared over windows.h.
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "helper_text.h"
#include "host/system_host.h"
#include "scratch_folder.h"

namespace quorvane {
namespace {

using testing::RandomBytes;
using testing::ScratchFolder;
using testing::ThisUser;
using Clock = std::chrono::steady_clock;

// An open that itself grants every kind of sharing is refused with a sharing violation only
// because of what the handle already open denies, so a refusal under this mode tells how the host
// shares its files.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The conversion is the one std::filesystem::path makes from narrow text. The using declarations
// above leave out the helper's own Widen, so the plain name means this one throughout the fixture
// and tests.
std::wstring Widen(const std::string& text) { return std::filesystem::path(text).wstring(); }

std::string Utf8(std::wstring_view wide) {
  // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four for its two
  // units, so this is room enough for a single call without measuring first: 10 units get 40 bytes
  // and use at most 30. An empty view makes the call return 0, which leaves an empty string.
  std::string narrow(wide.size() * 4, '\0');
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(),
                            static_cast<int>(narrow.size()), nullptr, nullptr);
  narrow.resize(static_cast<std::size_t>(length));
  return narrow;
}

// A handle of the test's own, standing for another program's.
class OtherProgramsHandle {
 public:
  // Opens only a file that exists. A refusal is kept as INVALID_HANDLE_VALUE rather than reported,
  // because some tests expect it; they ask Open() for the outcome.
  OtherProgramsHandle(const std::string& name, DWORD access, DWORD share)
      : handle_(::CreateFileW(Widen(name).c_str(), access, share, nullptr, OPEN_EXISTING, 0,
                              nullptr)) {}
  // A copy would close the same system handle a second time, so the object cannot be copied.
  OtherProgramsHandle(const OtherProgramsHandle&) = delete;
  OtherProgramsHandle& operator=(const OtherProgramsHandle&) = delete;
  ~OtherProgramsHandle() { Close(); }
  bool Open() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Resetting the handle lets Close run more than once: a test may let go early, and the
  // destructor then finds nothing left to close.
  void Close() {
    if (Open()) ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  // INVALID_HANDLE_VALUE stands both for an open that was refused and for a handle already closed.
  HANDLE handle_;
};

// The DACL of a file as its SDDL text.
std::wstring DaclText(const std::string& name) {
  // The system allocates the descriptor, and the SDDL text made from it below, for the caller;
  // both are given back with LocalFree once the text has been copied into the result.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(Widen(name).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return L"(unreadable)";
  }
  // Stays null when the conversion fails, and the result is then "(none)".
  LPWSTR text = nullptr;
  ::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                         DACL_SECURITY_INFORMATION, &text, nullptr);
  std::wstring result = text == nullptr ? L"(none)" : text;
  ::LocalFree(text);
  ::LocalFree(descriptor);
  return result;
}

DWORD Attributes(const std::string& name) { return ::GetFileAttributesW(Widen(name).c_str()); }

// Kept apart from the read-only attribute because these two are expected on the new file while it
// is still open, whereas read-only is looked for after the close.
constexpr DWORD kHiddenSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
constexpr DWORD kCarried = FILE_ATTRIBUTE_READONLY | kHiddenSystem;

// Wine's ntdll exports this function and that of Windows does not, so finding its address is
// enough and it need not be called.
bool RunsUnderWine() {
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// The host in a scratch folder that is the current folder, as it is for a run.
class WindowsHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::GetCurrentDirectoryW(static_cast<DWORD>(previous_folder_.size()), previous_folder_.data());
    // The former folder has to be saved before this call changes the process's current one. If
    // entering fails, the fatal assertion keeps the test body from running, but TearDown still
    // runs and goes back.
    ASSERT_EQ(host.EnterFolder(folder.Path().c_str()).code, 0);
  }
  // The scratch folder cannot be removed while it is the current folder, nor a read-only file
  // in it.
  void TearDown() override {
    ::SetCurrentDirectoryW(previous_folder_.data());
    // Only the entries directly in the folder are reset, not those of a folder inside it. This has
    // to come before the fixture's members are destroyed, since the scratch folder goes with them.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
      ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
  }

  // Direct Win32 and std::filesystem calls are given this full path, while the host is mostly
  // given bare names, which it resolves against the folder entered in SetUp.
  std::string In(const std::string& name) const { return folder.PathOf(name); }

  // A failed open is recorded without ending the test, since a fatal assertion cannot be used in a
  // function that returns a value. The caller then goes on with whatever the handle holds.
  HostHandle Open(const std::string& name, FileAccess access, std::uint8_t sharing = 0) {
    HostHandle handle = 0;
    EXPECT_EQ(host.OpenFile(name.c_str(), access, sharing, handle).code, 0) << name;
    return handle;
  }

  // NEW, made to take the access of the file open under `model`, as the upgrade makes it.
  HostHandle CreateLike(HostHandle model) {
    HostHandle created = 0;
    EXPECT_EQ(
        host.CreateFile("NEW", CreateMode::kNew, FileAccess::kReadWrite, &model, created).code, 0);
    return created;
  }

  // MODEL with `attributes`, open as the upgrade opens the data file.
  HostHandle OpenModel(DWORD attributes) {
    // The order matters: the content is written before the attributes are set, because a read-only
    // file could not be opened for writing afterwards. The open that follows asks only to read,
    // which the attribute allows.
    folder.Write("MODEL", RandomBytes(10, 3));
    EXPECT_TRUE(::SetFileAttributesW(Widen(In("MODEL")).c_str(), attributes));
    return Open("MODEL", FileAccess::kRead, kDosDenyAll);
  }

  ScratchFolder folder;
  Host& host = SystemHost();

 private:
  std::array<wchar_t, MAX_PATH> previous_folder_{};
};

TEST_F(WindowsHostTest, ShortNamesMatchNothingAndAnEmptyFolderIsNoFailure) {
  const std::array<const char*, 1> data_file = {"QUORVANE.CHP"};
  std::array<Spellings, 1> spellings{};
  ASSERT_EQ(host.SurveyFolder(data_file, spellings).code, 0);
  EXPECT_EQ(spellings[0].total, 0u);

  // The name is longer than eight characters and has spaces, so a file system that makes short
  // names has to give it one that differs from the long name.
  folder.Write("quorvane data file.chp", {});
  std::array<wchar_t, MAX_PATH> short_path{};
  ::GetShortPathNameW(Widen(In("quorvane data file.chp")).c_str(), short_path.data(), MAX_PATH);
  // The buffer stays empty if the call fails, and holds the long name again where there is no
  // short one. Both cases lead to the skip below.
  const std::string short_name = std::filesystem::path(short_path.data()).filename().string();
  if (short_name.empty() || short_name == "quorvane data file.chp") {
    GTEST_SKIP() << "this file system makes no short names";
  }
  const std::array<const char*, 1> by_short_name = {short_name.c_str()};
  ASSERT_EQ(host.SurveyFolder(by_short_name, spellings).code, 0);
  // Windows would open the file by this name, so a count of zero shows that the survey goes by the
  // long names and not by what can be opened.
  EXPECT_EQ(spellings[0].total, 0u) << short_name;
  FoundName found;
  EXPECT_EQ(host.FindFirstFile(short_name.c_str(), found).code, kDosNoMoreFiles) << short_name;
}

TEST_F(WindowsHostTest, AFolderEnteredIsTheProcesssCurrentOne) {
  std::filesystem::create_directory(In("FOLDER"));
  ASSERT_EQ(host.EnterFolder(In("FOLDER").c_str()).code, 0);
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(In("FOLDER")));
}

TEST_F(WindowsHostTest, DenyAllOpensOnlyAFileThatNoOneElseHasOpenAndStillRenamesIt) {
  folder.Write("QUORVANE.CHP", RandomBytes(1380, 1));
  // A reader that shares everything, and a program that holds the file for deleting and lets
  // others only read it, which keeps it from being renamed.
  for (const auto& [access, share] : {std::pair<DWORD, DWORD>{GENERIC_READ, kShareAll},
                                      std::pair<DWORD, DWORD>{DELETE, FILE_SHARE_READ}}) {
    OtherProgramsHandle other(In("QUORVANE.CHP"), access, share);
    ASSERT_TRUE(other.Open());
    HostHandle handle = 0;
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(host.OpenFile("QUORVANE.CHP", FileAccess::kRead, kDosDenyAll, handle).code,
              kDosSharingViolation)
        << "access " << access << ", sharing " << share;
    // It waited for the file to come free before it gave up.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1500));
  }
  const HostHandle handle = Open("QUORVANE.CHP", FileAccess::kRead, kDosDenyAll);
  EXPECT_FALSE(OtherProgramsHandle(In("QUORVANE.CHP"), GENERIC_READ, kShareAll).Open());
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

  ASSERT_EQ(host.RenameFile("QUORVANE.CHP", "QUORVANE.OLD").code, 0);
  bool same = false;
  ASSERT_EQ(host.IsSameFile(handle, "QUORVANE.OLD", same).code, 0);
  EXPECT_TRUE(same);
  ASSERT_EQ(host.IsSameFile(handle, "QUORVANE.CHP", same).code, 0);
  EXPECT_FALSE(same);
  folder.Write("OTHER", RandomBytes(1380, 1));
  ASSERT_EQ(host.IsSameFile(handle, "OTHER", same).code, 0);
  EXPECT_FALSE(same);
  EXPECT_EQ(host.CloseFile(handle).code, 0);
  EXPECT_EQ(folder.Read("QUORVANE.OLD"), RandomBytes(1380, 1));
}

TEST_F(WindowsHostTest, AFileHeldForAMomentOpensOnceItIsLetGo) {
  folder.Write("QUORVANE.CHP", RandomBytes(1380, 2));
  OtherProgramsHandle holder(In("QUORVANE.CHP"), GENERIC_READ, 0);
  ASSERT_TRUE(holder.Open());
  // The 400 ms are well inside the 1500 ms that the test above expects the host to keep trying.
  std::thread letting_go([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    holder.Close();
  });
  HostHandle handle = 0;
  // The clock starts after the thread does, so part of the 400 ms may already be gone; the check
  // for 300 ms leaves room for that.
  const Clock::time_point start = Clock::now();
  const HostError error = host.OpenFile("QUORVANE.CHP", FileAccess::kRead, kDosDenyAll, handle);
  const Clock::duration waited = Clock::now() - start;
  // Joined before the first fatal assertion: returning with the thread still joinable would end
  // the process, and the thread uses the holder by reference.
  letting_go.join();
  ASSERT_EQ(error.code, 0);
  EXPECT_GE(waited, std::chrono::milliseconds(300));
  EXPECT_EQ(host.CloseFile(handle).code, 0);
}

TEST_F(WindowsHostTest, ANewFileTakesTheModelsDaclAndIsSharedWithNoOneUntilClosed) {
  folder.Write("MODEL", RandomBytes(10, 3));
  // An access that a fresh file in this folder would not get (and one that wine, which keeps
  // access in permission bits, can tell from a fresh file's): everyone may change it.
  const std::wstring dacl_text = L"D:P(A;;FA;;;SY)(A;;FA;;;" + ThisUser() + L")(A;;FA;;;WD)";
  PSECURITY_DESCRIPTOR wanted = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
      dacl_text.c_str(), SDDL_REVISION_1, &wanted, nullptr));
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  // Points into the descriptor and is not a copy, so the descriptor may be freed only after the
  // DACL has been set.
  PACL dacl = nullptr;
  ::GetSecurityDescriptorDacl(wanted, &present, &dacl, &defaulted);
  ASSERT_EQ(::SetNamedSecurityInfoW(Widen(In("MODEL")).data(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, dacl, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  ::LocalFree(wanted);
  folder.Write("FRESH", {});
  // Without this difference, the comparisons of NEW with MODEL below would hold even if nothing
  // had been copied.
  ASSERT_NE(DaclText(In("FRESH")), DaclText(In("MODEL"))) << "the model's DACL did not take";

  const HostHandle model = Open("MODEL", FileAccess::kRead, kDosDenyAll);
  AccessCheck check;
  ASSERT_EQ(host.CheckAccessCanBeKept(model, check).code, 0);
  EXPECT_EQ(check.obstacle, AccessObstacle::kNone);
  const HostHandle created = CreateLike(model);
  // Compared while NEW is still open and again after its close, so neither the create nor the
  // close may leave another DACL. Sharing does not govern reading a DACL, so the host's handle is
  // not in the way.
  EXPECT_EQ(DaclText(In("NEW")), DaclText(In("MODEL")));
  EXPECT_FALSE(OtherProgramsHandle(In("NEW"), GENERIC_READ, kShareAll).Open());
  ASSERT_EQ(host.CloseFile(created).code, 0);
  EXPECT_EQ(DaclText(In("NEW")), DaclText(In("MODEL")));
  EXPECT_TRUE(OtherProgramsHandle(In("NEW"), GENERIC_READ, kShareAll).Open());
  EXPECT_EQ(host.CloseFile(model).code, 0);
}

TEST_F(WindowsHostTest, ANewFileTakesTheModelsAttributesAndCanStillBeWrittenAndTakenBack) {
  const HostHandle model = OpenModel(kCarried);
  const HostHandle created = CreateLike(model);
  // Read-only is left out here because its moment differs under wine; the next test covers it.
  EXPECT_EQ(Attributes(In("NEW")) & kHiddenSystem, kHiddenSystem);
  const std::vector<std::byte> record = RandomBytes(1382, 4);
  std::size_t written = 0;
  ASSERT_EQ(host.WriteFile(created, record, written).code, 0);
  EXPECT_EQ(written, record.size());
  ASSERT_EQ(host.CloseFile(created).code, 0);
  EXPECT_EQ(Attributes(In("NEW")) & kCarried, kCarried);
  EXPECT_EQ(folder.Read("NEW"), record);
  EXPECT_EQ(host.CloseFile(model).code, 0);

  // The undo takes the new file back although it is read-only now.
  EXPECT_EQ(host.RemoveFile("NEW").code, 0);
  EXPECT_FALSE(folder.Contains("NEW"));
}

TEST_F(WindowsHostTest, TheReadOnlyAttributeComesWithTheClose) {
  if (RunsUnderWine()) {
    GTEST_SKIP() << "wine keeps the read-only attribute in the permission bits that also stand "
                    "for the DACL it copies, so the new file is read-only from its create on";
  }
  const HostHandle model = OpenModel(FILE_ATTRIBUTE_READONLY);
  const HostHandle created = CreateLike(model);
  EXPECT_EQ(Attributes(In("NEW")) & FILE_ATTRIBUTE_READONLY, 0u);
  ASSERT_EQ(host.CloseFile(created).code, 0);
  EXPECT_NE(Attributes(In("NEW")) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(host.CloseFile(model).code, 0);
  EXPECT_EQ(host.RemoveFile("NEW").code, 0);
}

TEST_F(WindowsHostTest, ClosingAHandleThatIsNotOpenFailsAndChangesNothing) {
  folder.Write("FILE", RandomBytes(10, 5));
  const HostHandle handle = Open("FILE", FileAccess::kRead);
  EXPECT_EQ(host.CloseFile(handle).code, 0);
  EXPECT_NE(host.CloseFile(handle).code, 0);
  // Zero is what the tests set a handle to before an open, so it must not pass for an open one.
  EXPECT_NE(host.CloseFile(0).code, 0);
  EXPECT_EQ(folder.Read("FILE"), RandomBytes(10, 5));
}

TEST_F(WindowsHostTest, FreeSpaceIsWhatTheSystemSaysThisUserHas) {
  SpaceLeft space;
  ASSERT_EQ(host.FreeSpace(space).code, 0);
  const std::uint64_t free_bytes = space.bytes;
  const std::uintmax_t available = std::filesystem::space(folder.Path()).available;
  EXPECT_GT(free_bytes, 0u);
  // Other programs may write meanwhile.
  EXPECT_LT(free_bytes > available ? free_bytes - available : available - free_bytes,
            std::uintmax_t{256} << 20);
}

// Runs in every locale that ctest gives it: the words are the system's own, cut only where the
// sentence closes.
TEST(WindowsSystemWords, AreTheSystemsMessageWithoutItsClosingFullStop) {
  for (const DWORD error :
       std::initializer_list<DWORD>{ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                                    ERROR_SHARING_VIOLATION, ERROR_ALREADY_EXISTS}) {
    std::array<wchar_t, 1024> message{};
    // The width mask has the system leave out its own line breaks, so the message comes as one
    // line that the host's words can be compared with.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
        nullptr, error, 0, message.data(), static_cast<DWORD>(message.size()), nullptr);
    ASSERT_GT(length, 0u) << error;
    const std::string whole = Utf8(std::wstring_view(message.data(), length));
    const std::string words = SystemHost().DescribeError(static_cast<int>(error));
    // Fatal because words.back() below needs at least one character.
    ASSERT_FALSE(words.empty()) << error;
    // Also fatal: only when the words are the beginning of the whole message is the substr below
    // within range and its result what was cut.
    ASSERT_EQ(whole.compare(0, words.size(), words), 0) << error << ": " << words;
    const std::string closing = whole.substr(words.size());
    // What was cut is the sentence's end: spaces and one full stop of any script.
    std::string rest = closing;
    // Each form is erased once at most. A closing of ". " leaves a space and passes, while ".."
    // leaves a full stop and fails.
    for (const char* stop : {"\xE3\x80\x82", "\xEF\xBC\x8E", "."}) {
      if (const std::size_t at = rest.find(stop); at != std::string::npos)
        rest.erase(at, std::strlen(stop));
    }
    EXPECT_EQ(rest.find_first_not_of(" \r\n"), std::string::npos)
        << error << ": [" << closing << "]";
    EXPECT_NE(words.back(), '.') << words;
    EXPECT_EQ(words.find_first_of("\r\n"), std::string::npos) << words;
  }
}

TEST(WindowsStandardOutput, IsKeptWhileRequestsAreHeldAndWrittenAtTheRelease) {
  ScratchFolder folder;
  // Shared with everyone so that the test can read the transcript while this handle is still open
  // for writing.
  const HANDLE file =
      ::CreateFileW(Widen(folder.PathOf("transcript")).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const HANDLE previous = ::GetStdHandle(STD_OUTPUT_HANDLE);
  ::SetStdHandle(STD_OUTPUT_HANDLE, file);
  Host& host = SystemHost();
  // Asked for after the standard handle has been replaced, so that the host's output goes to the
  // transcript.
  const HostHandle output = host.StandardHandle(StandardStream::kOutput);
  const auto Write = [&](std::string_view line) {
    std::size_t written = 0;
    // The checks made while standard output is replaced are not fatal, so the test cannot return
    // before putting the former handle back.
    EXPECT_EQ(
        host.WriteFile(output, std::as_bytes(std::span(line.data(), line.size())), written).code,
        0);
    EXPECT_EQ(written, line.size());
  };
  Write("before\r\n");
  host.HoldInterruptions();
  Write("while held\r\n");
  Write("and more\r\n");
  // The transcript is read between the hold and the release, and compared once standard output is
  // restored: only the line written before the hold may be in it.
  const std::string kept = [&] {
    const std::vector<std::byte> bytes = folder.Read("transcript");
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }();
  host.ReleaseInterruptions();
  Write("after\r\n");
  ::SetStdHandle(STD_OUTPUT_HANDLE, previous);
  // Asked for again now that the former handle is back, and before the transcript's handle is
  // closed.
  host.StandardHandle(StandardStream::kOutput);
  ::CloseHandle(file);
  EXPECT_EQ(kept, "before\r\n");
  const std::vector<std::byte> bytes = folder.Read("transcript");
  // The held lines must stand between the other two, in the order they were written: the release
  // writes them out before any later line.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
            "before\r\nwhile held\r\nand more\r\nafter\r\n");
}

}  // namespace
}  // namespace quorvane
