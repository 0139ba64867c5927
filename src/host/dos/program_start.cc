// The program's start on DOS: main is given the words of the command tail.
#include <cstdlib>
#include <iterator>
#include <span>

#include "host/dos/command_words.h"

int main(int argc, char* argv[]);

namespace {

// DOS 2 keeps no program name for the program to read; no caller here looks at it.
char no_program_name[] = "";

}  // namespace

extern "C" [[noreturn]] void StartProgram() {
  const std::span<const char* const> words = quorvane::dos::ReadCommandTail();
  // The words plus the program's name in front, and the null pointer that ends argv.
  static char* arguments[66];
  arguments[0] = no_program_name;
  std::size_t count = 0;
  for (; count < words.size() && count + 2 < std::size(arguments); ++count) {
    arguments[count + 1] = const_cast<char*>(words[count]);
  }
  exit(main(static_cast<int>(count + 1), arguments));
}
