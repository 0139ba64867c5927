#include "host/windows/folder_lock.h"

#include <array>
#include <cwchar>

#include "host/windows/scoped_handle.h"
#include "host/windows/errors.h"

namespace quorvane {
namespace {

using LockName = std::array<wchar_t, 96>;
constexpr const wchar_t* kScopes[] = {L"Global", L"Local"};

// The lock's name in each scope comes from the current folder's identity, read once.
class LockNames {
 public:
  // False where the folder cannot be opened.
  bool Read() {
    const ScopedHandle folder = OpenForAttributes(L".");
    return folder.IsOpen() && ::GetFileInformationByHandle(folder.Get(), &identity_);
  }
  LockName In(const wchar_t* scope) const {
    LockName name{};
    std::swprintf(name.data(), name.size(), L"%ls\\quorvane-upgrade-%08lx-%08lx%08lx", scope,
                  identity_.dwVolumeSerialNumber, identity_.nFileIndexHigh,
                  identity_.nFileIndexLow);
    return name;
  }

 private:
  BY_HANDLE_FILE_INFORMATION identity_{};
};

// Opens the mutex, making it where it does not exist yet: the machine's where this user may
// make such objects, else the session's own.
HostError OpenLock(const LockNames& names, HANDLE& lock) {
  // Open to every user: a lock that another user's upgrade could not wait for would keep
  // nothing apart.
  SECURITY_DESCRIPTOR open_to_all{};
  ::InitializeSecurityDescriptor(&open_to_all, SECURITY_DESCRIPTOR_REVISION);
  ::SetSecurityDescriptorDacl(&open_to_all, TRUE, nullptr, FALSE);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &open_to_all, FALSE};
  for (const wchar_t* scope : kScopes) {
    lock = ::CreateMutexW(&attributes, FALSE, names.In(scope).data());
    if (lock != nullptr || ::GetLastError() != ERROR_ACCESS_DENIED) break;
  }
  if (lock == nullptr) return LastError();
  return {};
}

}  // namespace

HostError LockCurrentFolder(LockRequest request, LockState& state, HANDLE& lock) {
  state = LockState::kNotKept;
  if (request == LockRequest::kProbe) {
    LockNames names;
    if (!names.Read()) return {};
    for (const wchar_t* scope : kScopes) {
      if (const ScopedHandle existing(::OpenMutexW(SYNCHRONIZE, FALSE, names.In(scope).data()));
          existing.IsOpen()) {
        state = LockState::kBusy;
        return {};
      }
    }
    state = LockState::kFree;
    return {};
  }
  if (lock == nullptr) {
    LockNames names;
    if (!names.Read()) return {};
    if (const HostError error = OpenLock(names, lock)) return error;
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
