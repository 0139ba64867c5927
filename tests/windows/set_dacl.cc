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

namespace {

std::wstring Widen(const char* text) {
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
  wide.resize(wide.size() - 1);
  return wide;
}

std::wstring ThisUser() {
  HANDLE token = nullptr;
  ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
  std::array<std::byte, 256> user{};
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size);
  ::CloseHandle(token);
  LPWSTR text = nullptr;
  ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text);
  std::wstring sid = text == nullptr ? L"" : text;
  ::LocalFree(text);
  return sid;
}

}  // namespace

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
