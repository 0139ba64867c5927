/*
 * Turns a DOS error number into a short English phrase by scanning a constant table from its
 * start.
 */
#include "host/dos/system_words.h"

#include <array>

namespace quorvane::dos {
namespace {

struct Words {
  int number;
  const char* words;
};

// The size must match the rows: a missing row would be filled as {0, nullptr}, and error 0 would
// then return a null pointer.
constexpr std::array<Words, 31> kWords = {{
    {1, "invalid function"},
    {2, "file not found"},
    {3, "path not found"},
    {4, "too many open files"},
    {5, "access denied"},
    {6, "invalid handle"},
    {8, "insufficient memory"},
    {12, "invalid access code"},
    {15, "invalid drive"},
    {16, "attempt to remove the current directory"},
    {17, "not the same device"},
    {18, "no more files"},
    {19, "disk is write-protected"},
    {20, "unknown unit"},
    {21, "drive not ready"},
    {22, "unknown command"},
    {23, "data error (CRC)"},
    {25, "seek error"},
    {26, "unknown media type"},
    {27, "sector not found"},
    {28, "printer out of paper"},
    {29, "write fault"},
    {30, "read fault"},
    {31, "general failure"},
    {32, "sharing violation"},
    {33, "lock violation"},
    {34, "invalid disk change"},
    {36, "sharing buffer overflow"},
    {39, "disk full"},
    {80, "file exists"},
    {83, "fail on INT 24"},
}};

}  // namespace

const char* DescribeDosError(int dos_error) {
  for (const Words& entry : kWords) {
    if (entry.number == dos_error) return entry.words;
  }
  // Numbers without a row, such as 0, 7 or 24, end here. Each result is a string literal, so it
  // stays valid and is not the caller's to free.
  return "unknown error";
}

}  // namespace quorvane::dos
