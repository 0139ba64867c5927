// Sends a console control event to a running program, as the console does when the user
// presses Ctrl-C or Ctrl-Break, closes the window, logs off or shuts down:
//
//   raise_console_event PROCESS c|break|close|logoff|shutdown
//
// PROCESS is the program's process id. The console delivers an event by starting the system's
// control routine on a new thread of the process; this does the same, which works without a
// console window.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

}  // namespace

int main(int argc, char** argv) {
  DWORD event = 0;
  if (argc != 3 || !EventNamed(argv[2], event)) {
    std::fprintf(stderr, "usage: raise_console_event PROCESS c|break|close|logoff|shutdown\n");
    return 2;
  }
  const auto process_id = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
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
