#include "host/windows/folder_lock.h"

#include <array>
#include <cwchar>

#include "host/windows/scoped_handle.h"
#include "host/windows/win32_error.h"

namespace quorvane {
namespace {

using LockName = std::array<wchar_t, 96>;
constexpr const wchar_t* kScopes[] = {L"Global", L"Local"};

// The lock's name in `scope`, from the current folder's identity; false where the folder
// cannot be opened.
bool NameLock(const wchar_t* scope, LockName& name) {
  const ScopedHandle folder(::CreateFileW(
      L".", FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder.IsOpen()) return false;
  BY_HANDLE_FILE_INFORMATION identity{};
  if (!::GetFileInformationByHandle(folder.Get(), &identity)) return false;
  std::swprintf(name.data(), name.size(), L"%ls\\quorvane-upgrade-%08lx-%08lx%08lx", scope,
                identity.dwVolumeSerialNumber, identity.nFileIndexHigh, identity.nFileIndexLow);
  return true;
}

// Opens the mutex, making it where it does not exist yet: the machine's where this user may
// make such objects, else the session's own.
HostError OpenLock(HANDLE& lock) {
  // Open to every user: a lock that another user's upgrade could not wait for would keep
  // nothing apart.
  SECURITY_DESCRIPTOR open_to_all{};
  ::InitializeSecurityDescriptor(&open_to_all, SECURITY_DESCRIPTOR_REVISION);
  ::SetSecurityDescriptorDacl(&open_to_all, TRUE, nullptr, FALSE);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &open_to_all, FALSE};
  for (const wchar_t* scope : kScopes) {
    LockName name{};
    if (!NameLock(scope, name)) return {};
    lock = ::CreateMutexW(&attributes, FALSE, name.data());
    if (lock != nullptr || ::GetLastError() != ERROR_ACCESS_DENIED) break;
  }
  if (lock == nullptr) return LastError();
  return {};
}

}  // namespace

HostError LockCurrentFolder(LockRequest request, LockState& state, HANDLE& lock) {
  state = LockState::kNotKept;
  if (request == LockRequest::kProbe) {
    for (const wchar_t* scope : kScopes) {
      LockName name{};
      if (!NameLock(scope, name)) return {};
      if (const ScopedHandle existing(::OpenMutexW(SYNCHRONIZE, FALSE, name.data()));
          existing.IsOpen()) {
        state = LockState::kBusy;
        return {};
      }
    }
    state = LockState::kFree;
    return {};
  }
  if (lock == nullptr) {
    const HostError error = OpenLock(lock);
    if (error || lock == nullptr) return error;
  }
  const DWORD patience =
      request == LockRequest::kWait ? static_cast<DWORD>(kFolderLockWaitSeconds) * 1000 : 0;
  const DWORD waited = ::WaitForSingleObject(lock, patience);
  // An abandoned mutex is one whose holder ended without letting go: it is this process's now.
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    state = LockState::kHeld;
    return {};
  }
  if (waited == WAIT_TIMEOUT) {
    state = LockState::kBusy;
    return {};
  }
  const HostError error = LastError();
  ::CloseHandle(lock);
  lock = nullptr;
  return error;
}

void UnlockFolder(HANDLE& lock) {
  if (lock == nullptr) return;
  // Closing the handle alone would keep the mutex owned until the thread ends.
  ::ReleaseMutex(lock);
  ::CloseHandle(lock);
  lock = nullptr;
}

}  // namespace quorvane
