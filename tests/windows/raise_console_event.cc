// Sends a console control event to a running program, as the console does when the user
// presses Ctrl-C or Ctrl-Break, closes the window, logs off or shuts down:
//
//   raise_console_event IMAGE c|break|close|logoff|shutdown
//
// IMAGE is the program's file name (quorvane-upgrade.exe); exactly one such process must run.
// The console delivers an event by starting the system's control routine on a new thread of
// the process; this does the same, which works without a console window.
#include <windows.h>
// Declared over windows.h.
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

bool EventNamed(const char* name, DWORD& event) {
  const struct {
    const char* name;
    DWORD event;
  } kEvents[] = {{"c", CTRL_C_EVENT},
                 {"break", CTRL_BREAK_EVENT},
                 {"close", CTRL_CLOSE_EVENT},
                 {"logoff", CTRL_LOGOFF_EVENT},
                 {"shutdown", CTRL_SHUTDOWN_EVENT}};
  for (const auto& known : kEvents) {
    if (std::strcmp(name, known.name) == 0) {
      event = known.event;
      return true;
    }
  }
  return false;
}

// The one running process of that image; 0 when there is none or more than one.
DWORD OnlyProcessOf(const char* image) {
  wchar_t wide_image[MAX_PATH] = {};
  ::MultiByteToWideChar(CP_UTF8, 0, image, -1, wide_image, MAX_PATH);
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  DWORD found = 0;
  int count = 0;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
       more = ::Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, wide_image) == 0) {
      found = entry.th32ProcessID;
      ++count;
    }
  }
  ::CloseHandle(snapshot);
  return count == 1 ? found : 0;
}

}  // namespace

int main(int argc, char** argv) {
  DWORD event = 0;
  if (argc != 3 || !EventNamed(argv[2], event)) {
    std::fprintf(stderr, "usage: raise_console_event IMAGE c|break|close|logoff|shutdown\n");
    return 2;
  }
  const DWORD process_id = OnlyProcessOf(argv[1]);
  if (process_id == 0) {
    std::fprintf(stderr, "raise_console_event: not exactly one %s is running\n", argv[1]);
    return 1;
  }
  const HANDLE process =
      ::OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                        PROCESS_VM_WRITE | PROCESS_VM_READ,
                    FALSE, process_id);
  // System libraries are mapped at the same address in every process.
  const auto control_routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
  const HANDLE thread =
      process == nullptr || control_routine == nullptr
          ? nullptr
          : ::CreateRemoteThread(process, nullptr, 0, control_routine,
                                 reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0,
                                 nullptr);
  if (thread == nullptr) {
    std::fprintf(stderr, "raise_console_event: cannot raise it (error %lu)\n", ::GetLastError());
    return 1;
  }
  ::CloseHandle(thread);
  ::CloseHandle(process);
  return 0;
}
