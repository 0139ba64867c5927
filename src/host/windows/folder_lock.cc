#include "host/windows/folder_lock.h"

#include <array>
#include <cwchar>

#include "host/windows/win32_error.h"

namespace quorvane {

HostError LockCurrentFolder(HANDLE& lock) {
  const HANDLE folder = ::CreateFileW(L".", FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION identity{};
  const bool known = ::GetFileInformationByHandle(folder, &identity) != 0;
  ::CloseHandle(folder);
  if (!known) return {};

  // Open to every user: a lock that another user's upgrade could not wait for would keep
  // nothing apart.
  SECURITY_DESCRIPTOR open_to_all{};
  ::InitializeSecurityDescriptor(&open_to_all, SECURITY_DESCRIPTOR_REVISION);
  ::SetSecurityDescriptorDacl(&open_to_all, TRUE, nullptr, FALSE);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &open_to_all, FALSE};
  HANDLE mutex = nullptr;
  for (const wchar_t* scope : {L"Global", L"Local"}) {
    std::array<wchar_t, 96> name{};
    std::swprintf(name.data(), name.size(), L"%ls\\quorvane-upgrade-%08lx-%08lx%08lx", scope,
                  identity.dwVolumeSerialNumber, identity.nFileIndexHigh, identity.nFileIndexLow);
    mutex = ::CreateMutexW(&attributes, FALSE, name.data());
    if (mutex != nullptr || ::GetLastError() != ERROR_ACCESS_DENIED) break;
  }
  if (mutex == nullptr) return LastError();
  const DWORD waited = ::WaitForSingleObject(mutex, INFINITE);
  // An abandoned mutex is one whose holder ended without letting go: it is this process's now.
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    const HostError error = LastError();
    ::CloseHandle(mutex);
    return error;
  }
  lock = mutex;
  return {};
}

void UnlockFolder(HANDLE& lock) {
  if (lock == nullptr) return;
  // Closing the handle alone would keep the mutex owned until the thread ends.
  ::ReleaseMutex(lock);
  ::CloseHandle(lock);
  lock = nullptr;
}

}  // namespace quorvane
