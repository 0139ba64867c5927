// MINIMAL.COM: the least a DOS program can do to make the steps of an upgrade in the current
// folder, the yardstick of the DOS calls of QVUPGRAD.EXE: the banner, a find-first of the data
// file and of the backup (which sees hidden, system and read-only files, in the default
// transfer area), the rename, the backup opened for reading and the new file created (one that
// replaces nothing), the record read, the day from DOS, the new record written, both files
// closed, which makes the new one's entry durable, and the lines of the successful run: a
// write for each group of lines. None of the checks, waits or undo of the utility.
#include <cstdint>

#include "dos.h"

namespace {

using namespace bench;

constexpr std::uint16_t kStandardOutput = 1;
constexpr std::uint16_t kSeenByFindFirst = 0x07;  // read-only, hidden, system

char data_file[] = "QUORVANE.CHP";
char backup[] = "QUORVANE.OLD";
std::uint8_t record[1382];

template <std::uint16_t kLength>
void Say(const char (&text)[kLength]) {
  WriteTo(kStandardOutput, text, kLength - 1);
}

bool Exists(const char* name) {
  Registers find;
  find.ax = Function(0x4e);
  find.cx = kSeenByFindFirst;
  find.dx = Near(name);
  return !CallDos(find);
}

// The day number of the upgrade: 1 January 1991 is day 1, and only the leap days of 1992,
// 1996 and 2000 count.
std::uint16_t ConversionDay(std::uint16_t year, std::uint8_t month, std::uint8_t day) {
  constexpr std::uint16_t kDaysBeforeMonth[12] = {0,   31,  59,  90,  120, 151,
                                                  181, 212, 243, 273, 304, 334};
  std::uint16_t leap_days = 0;
  for (std::uint16_t leap_year = 1992; leap_year <= 2000; leap_year += 4) {
    if (year > leap_year || (year == leap_year && month > 2)) ++leap_days;
  }
  return static_cast<std::uint16_t>((year - 1991) * 365 + leap_days + kDaysBeforeMonth[month - 1] +
                                    day);
}

void ClearBytes(std::uint16_t from, std::uint16_t count) {
  for (std::uint16_t i = 0; i < count; ++i) record[from + i] = 0;
}

}  // namespace

extern "C" std::uint8_t BenchMain() {
  Say("Quorvane v1.2 to 1.4 update utility. Copyright (c) the Quorvane developers.\r\n\r\n");
  if (!Exists(data_file)) {
    Say("QUORVANE.CHP file not found.\r\nProgram Aborted...\r\n");
    return 0;
  }
  if (Exists(backup)) {
    Say("QUORVANE.OLD already exists.\r\n\r\nRemove or Rename file and try again...\r\n"
        "Program Aborting...\r\n");
    return 0;
  }
  Say("Renaming QUORVANE.CHP to QUORVANE.OLD\r\n\r\n");
  Registers rename;
  rename.ax = Function(0x56);
  rename.dx = Near(data_file);
  rename.di = Near(backup);
  if (CallDos(rename)) return 1;
  Registers open;
  open.ax = Function(0x3d, 0x00);
  open.dx = Near(backup);
  if (CallDos(open)) return 1;
  const std::uint16_t old_file = open.ax;
  Registers create;
  create.ax = Function(0x5b);
  create.dx = Near(data_file);
  if (CallDos(create)) return 1;
  const std::uint16_t new_file = create.ax;
  Registers read;
  read.ax = Function(0x3f);
  read.bx = old_file;
  read.cx = 1380;
  read.dx = Near(record);
  if (CallDos(read)) return 1;
  Say("Updating QUORVANE.CHP v1.2 to v1.4\r\n\r\n");
  Registers date;
  date.ax = Function(0x2a);
  CallDos(date);
  const std::uint16_t day = ConversionDay(date.cx, static_cast<std::uint8_t>(date.dx >> 8),
                                          static_cast<std::uint8_t>(date.dx));
  for (std::uint16_t i = 1380; i > 98; --i) record[i + 1] = record[i - 1];
  record[98] = static_cast<std::uint8_t>(day & 0xff);
  record[99] = static_cast<std::uint8_t>(day >> 8);
  // Version 1.4 starts the first entry of each block of slots empty.
  ClearBytes(100, 2);
  ClearBytes(164, 30);
  ClearBytes(1124, 8);
  Registers write;
  write.ax = Function(0x40);
  write.bx = new_file;
  write.cx = sizeof record;
  write.dx = Near(record);
  if (CallDos(write) || write.ax != sizeof record) return 1;
  const std::uint16_t handles[] = {new_file, old_file};
  for (const std::uint16_t handle : handles) {
    Registers close;
    close.ax = Function(0x3e);
    close.bx = handle;
    if (CallDos(close)) return 1;
  }
  Say("File conversion complete...\r\n");
  return 0;
}
