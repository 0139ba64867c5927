// What the tests' small Windows programs share: text between UTF-8 and UTF-16, the user they
// run as, and what a console's screen holds.
#pragma once

#include <windows.h>
// Declared over windows.h.
#include <sddl.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::testing {

inline std::wstring Widen(const char* text) {
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
  wide.resize(wide.size() - 1);
  return wide;
}

inline std::string Narrow(std::wstring_view wide) {
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(),
                        length, nullptr, nullptr);
  return narrow;
}

// The SID of the user this process runs as, as SDDL text.
inline std::wstring ThisUser() {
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

// The screen buffer of this process's console, row after row as wide as the buffer and with
// nothing between them (so that a line the console wrapped reads whole); none without a console.
inline std::optional<std::wstring> ConsoleScreen() {
  const HANDLE console =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (!::GetConsoleScreenBufferInfo(console, &screen)) return std::nullopt;
  std::wstring text(
      static_cast<std::size_t>(screen.dwSize.X) * static_cast<std::size_t>(screen.dwSize.Y), L' ');
  DWORD read = 0;
  ::ReadConsoleOutputCharacterW(console, text.data(), static_cast<DWORD>(text.size()), COORD{0, 0},
                                &read);
  text.resize(read);
  return text;
}

}  // namespace quorvane::testing
