// Gives a file a DACL, as an administrator would with icacls, and shows the DACL it then has:
//
//   set_dacl FILE SDDL     sets the DACL of the SDDL text ("D:P(A;;FR;;;WD)"); "ME" in it stands
//                          for the user this program runs as
//   set_dacl FILE          prints the file's DACL as SDDL text
#include <windows.h>
// Declared over windows.h.
#include <aclapi.h>
#include <sddl.h>

#include <array>
#include <cstdio>
#include <string>

#include "helper_text.h"

using quorvane::testing::ThisUser;
using quorvane::testing::Widen;

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: set_dacl FILE [SDDL]\n");
    return 2;
  }
  const std::wstring file = Widen(argv[1]);
  if (argc == 3) {
    std::wstring sddl = Widen(argv[2]);
    for (std::size_t at = sddl.find(L"ME"); at != std::wstring::npos; at = sddl.find(L"ME")) {
      sddl.replace(at, 2, ThisUser());
    }
    PSECURITY_DESCRIPTOR wanted = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                &wanted, nullptr)) {
      std::fprintf(stderr, "set_dacl: not an SDDL text (error %lu)\n", ::GetLastError());
      return 2;
    }
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    ::GetSecurityDescriptorDacl(wanted, &present, &dacl, &defaulted);
    const DWORD error =
        ::SetNamedSecurityInfoW(const_cast<wchar_t*>(file.c_str()), SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, dacl, nullptr);
    ::LocalFree(wanted);
    if (error != ERROR_SUCCESS) {
      std::fprintf(stderr, "set_dacl: cannot set it (error %lu)\n", error);
      return 1;
    }
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    std::fprintf(stderr, "set_dacl: cannot read it (error %lu)\n", ::GetLastError());
    return 1;
  }
  LPWSTR text = nullptr;
  ::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                         DACL_SECURITY_INFORMATION, &text, nullptr);
  std::printf("%ls\n", text == nullptr ? L"(none)" : text);
  ::LocalFree(text);
  ::LocalFree(descriptor);
  return 0;
}
