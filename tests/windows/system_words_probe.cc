// What a test needs to know of the Windows it runs on to predict the utility's bytes:
//
//   system_words_probe code-pages     prints "ansi=N console=N": the ANSI code page and the
//                                     console's output code page (0 without a console)
//   system_words_probe words ERROR    writes the system's message for a Win32 error number
//                                     as UTF-16LE, just as FormatMessageW gives it
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "code-pages") == 0) {
    std::printf("ansi=%u console=%u\n", ::GetACP(), ::GetConsoleOutputCP());
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "words") == 0) {
    wchar_t words[1024] = {};
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                         static_cast<DWORD>(std::atol(argv[2])), 0, words, 1024, nullptr);
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), words, length * sizeof(wchar_t), &written,
                nullptr);
    return length > 0 ? 0 : 1;
  }
  std::fprintf(stderr, "usage: system_words_probe code-pages | words ERROR\n");
  return 2;
}
