#include "host/windows/wine_unix_mode.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quorvane {
namespace {

// Linux x86-64 system call numbers.
constexpr long long kClose = 3;
constexpr long long kFstat = 5;
constexpr long long kFchmod = 91;
// Where struct stat keeps st_mode on Linux x86-64, and how large it is.
constexpr std::size_t kModeOffset = 24;
constexpr std::size_t kStatSize = 144;
constexpr unsigned kPermissionBits = 07777;

long long LinuxCall(long long number, long long first, long long second) {
  long long result = 0;
  asm volatile("syscall"
               : "=a"(result)
               : "a"(number), "D"(first), "S"(second)
               : "rcx", "r11", "memory");
  return result;
}

using HostVersion = void(CDECL*)(const char** system, const char** release);
using HandleToDescriptor = LONG(CDECL*)(HANDLE handle, unsigned access, int* descriptor,
                                        unsigned* options);

// A function that ntdll exports, if it does; through the one function type that every other
// may be cast from.
template <typename Function>
Function Exported(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

// wine's own way from a handle to a descriptor (a copy, for the caller to close), where the
// program runs under wine on Linux; nullptr elsewhere.
HandleToDescriptor DescriptorsOfHandles() {
  static const HandleToDescriptor found = [] {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    const auto version = Exported<HostVersion>(ntdll, "wine_get_host_version");
    if (version == nullptr) return HandleToDescriptor{nullptr};
    const char* system = nullptr;
    const char* release = nullptr;
    version(&system, &release);
    if (system == nullptr || std::string_view(system) != "Linux")
      return HandleToDescriptor{nullptr};
    return Exported<HandleToDescriptor>(ntdll, "wine_server_handle_to_fd");
  }();
  return found;
}

// Calls `use` with a Linux descriptor of `file`; false where there is none.
template <typename Use>
bool WithDescriptor(HANDLE file, Use use) {
  const HandleToDescriptor to_descriptor = DescriptorsOfHandles();
  int descriptor = -1;
  unsigned options = 0;
  if (to_descriptor == nullptr || to_descriptor(file, 0, &descriptor, &options) != 0) return false;
  const bool done = use(descriptor);
  LinuxCall(kClose, descriptor, 0);
  return done;
}

}  // namespace

std::optional<unsigned> WineUnixMode(HANDLE file) {
  std::optional<unsigned> mode;
  WithDescriptor(file, [&](int descriptor) {
    alignas(8) std::array<unsigned char, kStatSize> status{};
    if (LinuxCall(kFstat, descriptor, reinterpret_cast<long long>(status.data())) != 0) {
      return false;
    }
    std::uint32_t bits = 0;
    std::memcpy(&bits, status.data() + kModeOffset, sizeof bits);
    mode = bits & kPermissionBits;
    return true;
  });
  return mode;
}

bool SetWineUnixMode(HANDLE file, unsigned mode) {
  return WithDescriptor(file, [&](int descriptor) {
    return LinuxCall(kFchmod, descriptor, mode & kPermissionBits) == 0;
  });
}

}  // namespace quorvane
