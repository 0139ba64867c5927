// Holds a file open the way another program might, until told to let go:
//
//   hold_file FILE [delete | folder]
//
// Opens FILE for reading and shares it with no one, or, with "delete", opens it for deleting
// and shares only reading (which lets others open it but keeps it from being renamed); with
// "folder", FILE is a folder, opened for reading and shared only for reading, so that no entry
// may be added to it or renamed in it. Says
// "held" on standard output, then waits until a line or the end comes on standard input.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hold_file FILE [delete | folder]\n");
    return 2;
  }
  const bool for_delete = argc > 2 && std::strcmp(argv[2], "delete") == 0;
  const bool folder = argc > 2 && std::strcmp(argv[2], "folder") == 0;
  const HANDLE file = ::CreateFileA(
      argv[1], for_delete ? DELETE : GENERIC_READ, for_delete || folder ? FILE_SHARE_READ : 0,
      nullptr, OPEN_EXISTING, folder ? FILE_FLAG_BACKUP_SEMANTICS : FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold_file: cannot open %s (error %lu)\n", argv[1], ::GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  char told = 0;
  DWORD count = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &told, 1, &count, nullptr) && count == 1 &&
         told != '\n') {
  }
  ::CloseHandle(file);
  return 0;
}
