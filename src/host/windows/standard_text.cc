/*
 * Sends UTF-8 text out in the form its reader can show: UTF-16 to a console, unchanged bytes for
 * ASCII to a file or pipe, and a code page for other text there. Both converting paths cut the
 * text into pieces that end between characters, widen each one and count it as transferred only
 * once its whole output is out. A short count with no error code therefore means that output
 * stopped early.
 */
#include "host/windows/standard_text.h"

#include <algorithm>
#include <array>

#include "host/windows/transfers.h"
#include "host/windows/errors.h"

namespace quorvane {
namespace {

// Text is converted a piece at a time, in areas of fixed size.
constexpr std::size_t kPieceBytes = 1024;
using WidePiece = std::array<wchar_t, kPieceBytes>;

bool IsAscii(std::span<const std::byte> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::byte b) { return b < std::byte{0x80}; });
}

bool IsContinuationByte(std::byte b) { return (b & std::byte{0xC0}) == std::byte{0x80}; }

// The start of `bytes`, at most kPieceBytes long, that ends between two characters.
std::span<const std::byte> NextPiece(std::span<const std::byte> bytes) {
  if (bytes.size() <= kPieceBytes) return bytes;
  // bytes[end] is the first byte left out; while it continues a character, the cut moves back. A
  // three-byte character at 1023 to 1025 gives a piece of 1023 bytes.
  std::size_t end = kPieceBytes;
  while (end > 0 && IsContinuationByte(bytes[end])) --end;
  // With continuation bytes all the way back there is no boundary: a full piece is taken, since an
  // empty one would keep the callers looping forever.
  return bytes.first(end == 0 ? kPieceBytes : end);
}

// The area cannot run short: a UTF-8 byte yields at most one UTF-16 unit. With flags 0, malformed
// bytes are replaced instead of failing the call.
int Widen(std::span<const std::byte> piece, WidePiece& wide) {
  return ::MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(piece.data()),
                               static_cast<int>(piece.size()), wide.data(),
                               static_cast<int>(wide.size()));
}

UINT RedirectedCodePage() {
  if (const UINT console = ::GetConsoleOutputCP(); console != 0) return console;
  // The system's, not this process's own: its manifest makes that one UTF-8.
  DWORD system = 0;
  // LOCALE_RETURN_NUMBER stores a DWORD in the text buffer, whose size is counted in wchar_t: 4 /
  // 2 = 2.
  if (::GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                       reinterpret_cast<LPWSTR>(&system), sizeof system / sizeof(wchar_t)) != 0 &&
      system != 0) {
    return system;
  }
  return CP_ACP;
}

HostError WriteToConsole(HANDLE console, std::span<const std::byte> utf8,
                         std::size_t& transferred) {
  WidePiece wide{};
  transferred = 0;
  while (transferred < utf8.size()) {
    const std::span<const std::byte> piece = NextPiece(utf8.subspan(transferred));
    const auto units = static_cast<DWORD>(Widen(piece, wide));
    for (DWORD done = 0; done < units;) {
      DWORD count = 0;
      if (!::WriteConsoleW(console, wide.data() + done, units - done, &count, nullptr)) {
        return LastError();
      }
      // Stops instead of retrying forever; transferred leaves this piece out.
      if (count == 0) return {};
      done += count;
    }
    transferred += piece.size();
  }
  return {};
}

HostError WriteConverted(HANDLE file, std::span<const std::byte> utf8, std::size_t& transferred) {
  const UINT code_page = RedirectedCodePage();
  WidePiece wide{};
  std::array<char, 4 * kPieceBytes> narrow{};
  transferred = 0;
  while (transferred < utf8.size()) {
    const std::span<const std::byte> piece = NextPiece(utf8.subspan(transferred));
    const int units = Widen(piece, wide);
    const int length = ::WideCharToMultiByte(code_page, 0, wide.data(), units, narrow.data(),
                                             static_cast<int>(narrow.size()), nullptr, nullptr);
    if (length == 0 && units > 0) return LastError();
    const auto converted =
        std::as_bytes(std::span(narrow.data(), static_cast<std::size_t>(length)));
    std::size_t written = 0;
    const HostError error = WriteFully(file, converted, written);
    // A full disk comes back with code 0, so the length is compared too.
    if (error || written < converted.size()) return error;
    transferred += piece.size();
  }
  return {};
}

}  // namespace

HostError WriteStandardText(HANDLE handle, std::span<const std::byte> utf8,
                            std::size_t& transferred) {
  DWORD mode = 0;
  // GetConsoleMode succeeds only for a console handle, which makes it the test.
  if (::GetConsoleMode(handle, &mode)) return WriteToConsole(handle, utf8, transferred);
  if (IsAscii(utf8)) return WriteFully(handle, utf8, transferred);
  return WriteConverted(handle, utf8, transferred);
}

}  // namespace quorvane
