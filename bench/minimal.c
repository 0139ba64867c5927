/* The least a C program can do to make the steps of an upgrade in a folder that holds the data
 * file: the banner, the two existence tests, the rename that replaces nothing (a link and an
 * unlink where the file system has no such rename, as sshfs), the backup opened and the new
 * file created with its permission bits, the record read and converted (the day stamp from the
 * local time), the new record written and made durable with the folder's entries, and the lines
 * of the successful run, four writes in all. None of the checks, waits or undo of quorvane-upgrade:
 * the yardstick against which its own cost is measured, on Linux and over sshfs. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static void say(const char* text) { (void)!write(1, text, strlen(text)); }

/* The day number of the upgrade: 1 January 1991 is day 1, and only the leap days of 1992, 1996
 * and 2000 count. */
static int conversion_day(const struct tm* date) {
  static const int days_before_month[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const int year = date->tm_year + 1900;
  int leap_days = 0;
  for (int leap_year = 1992; leap_year <= 2000; leap_year += 4)
    leap_days += year > leap_year || (year == leap_year && date->tm_mon > 1);
  return (year - 1991) * 365 + leap_days + days_before_month[date->tm_mon] + date->tm_mday;
}

static int rename_without_replacing(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL || link(from, to) != 0) return -1;
  return unlink(from);
}

/* Built with -DEXTRA_PAGES=N, the program first writes to N pages that it has not touched yet:
 * the cost of as many more page faults, with nothing else added. */
#ifdef EXTRA_PAGES
static char extra_pages[EXTRA_PAGES * 4096];
#endif

int main(void) {
  unsigned char record[1382] = {0};
  struct stat status;
#ifdef EXTRA_PAGES
  for (int page = 0; page < EXTRA_PAGES; ++page) ((volatile char*)extra_pages)[page * 4096] = 1;
#endif
  say("Quorvane v1.2 to 1.4 update utility. Copyright (c) the Quorvane developers.\r\n\r\n");
  if (stat("QUORVANE.CHP", &status) != 0 || !S_ISREG(status.st_mode)) {
    say("QUORVANE.CHP file not found.\r\nProgram Aborted...\r\n");
    return 0;
  }
  if (lstat("QUORVANE.OLD", &status) == 0) {
    say("QUORVANE.OLD already exists.\r\n\r\nRemove or Rename file and try again...\r\n"
        "Program Aborting...\r\n");
    return 0;
  }
  say("Renaming QUORVANE.CHP to QUORVANE.OLD\r\n\r\n");
  if (rename_without_replacing("QUORVANE.CHP", "QUORVANE.OLD") != 0) return 1;
  const int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  fsync(folder);
  const int old = open("QUORVANE.OLD", O_RDONLY | O_CLOEXEC);
  if (old < 0 || fstat(old, &status) != 0) return 1;
  const int new_file =
      open("QUORVANE.CHP", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, status.st_mode & 0777);
  if (new_file < 0 || fchmod(new_file, status.st_mode & 07777) != 0) return 1;
  if (pread(old, record, 1380, 0) < 0) return 1;
  say("Updating QUORVANE.CHP v1.2 to v1.4\r\n\r\n");
  const time_t now = time(NULL);
  struct tm today;
  localtime_r(&now, &today);
  const int day = conversion_day(&today);
  memmove(record + 100, record + 98, 1380 - 98);
  record[98] = (unsigned char)(day & 0xff);
  record[99] = (unsigned char)(day >> 8 & 0xff);
  /* Version 1.4 starts the first entry of each block of slots empty. */
  memset(record + 100, 0, 2);
  memset(record + 164, 0, 30);
  memset(record + 1124, 0, 8);
  if (pwrite(new_file, record, sizeof record, 0) != (ssize_t)sizeof record) return 1;
  if (fsync(new_file) != 0 || close(new_file) != 0) return 1;
  fsync(folder);
  close(folder);
  close(old);
  say("File conversion complete...\r\n");
  return 0;
}
