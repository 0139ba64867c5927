/* The least a program can do to upgrade the data file in a folder of many entries, with the
 * system calls that quorvane-upgrade made when this yardstick was set (existence tests, the
 * no-replace rename, the synced create and write, the held signals), and one case-blind pass
 * over the folder (getdents64 into a large buffer). The pass notes every entry that differs
 * from a name the run needs only in letter case, so that the checks after it need no other
 * look. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#ifndef PASS_BUFFER_SIZE
#define PASS_BUFFER_SIZE (1024 * 1024)
#endif

static void say(const char* text) { (void)!write(1, text, strlen(text)); }

struct found {
  int backup;          /* an entry that is QUORVANE.OLD in any letter case */
  int other_data_file; /* an entry that is QUORVANE.CHP in another letter case */
};

static struct found pass_over_folder(void) {
  static char buffer[PASS_BUFFER_SIZE];
  struct found found = {0, 0};
  int folder = open(".", O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  for (ssize_t size; folder >= 0 && (size = getdents64(folder, buffer, sizeof buffer)) > 0;) {
    for (ssize_t offset = 0; offset < size;) {
      const struct dirent64* entry = (const struct dirent64*)(buffer + offset);
      found.backup |= strcasecmp(entry->d_name, "QUORVANE.OLD") == 0;
      found.other_data_file |= strcasecmp(entry->d_name, "QUORVANE.CHP") == 0 &&
                               strcmp(entry->d_name, "QUORVANE.CHP") != 0;
      offset += entry->d_reclen;
    }
  }
  if (folder >= 0) close(folder);
  return found;
}

static void sync_folder(void) {
  int folder = open(".", O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  fsync(folder);
  close(folder);
}

int main(void) {
  struct stat status;
  unsigned char record[1382] = {0};
  say("Quorvane v1.2 to 1.4 update utility. Copyright (c) the Quorvane developers.\r\n\r\n");
  if (stat("QUORVANE.CHP", &status) != 0) return 0;
  if (stat("QUORVANE.OLD", &status) == 0) return 0;
  const struct found found = pass_over_folder();
  if (found.backup) return 0;
  say("Renaming QUORVANE.CHP to ");
  say("QUORVANE.OLD\r\n");
  say("\r\n");
  sigset_t held, before;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigaddset(&held, SIGTERM);
  sigaddset(&held, SIGHUP);
  sigaddset(&held, SIGQUIT);
  sigprocmask(SIG_BLOCK, &held, &before);
  lstat("QUORVANE.CHP", &status);
  if (lstat("QUORVANE.OLD", &status) == 0) return 1;
  if (renameat2(AT_FDCWD, "QUORVANE.CHP", AT_FDCWD, "QUORVANE.OLD", RENAME_NOREPLACE) != 0)
    return 1;
  sync_folder();
  lstat("QUORVANE.OLD", &status);
  int old = open("QUORVANE.OLD", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  fstat(old, &status);
  if (lstat("QUORVANE.CHP", &status) == 0 || found.other_data_file) return 1;
  stat("QUORVANE.OLD", &status);
  int new_file =
      open("QUORVANE.CHP", O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, status.st_mode & 0700);
  fchmod(new_file, status.st_mode & 0777);
  lseek(old, 0, SEEK_SET);
  (void)!read(old, record, 1380);
  say("Updating QUORVANE.CHP v1.2 to v1.4");
  say("\r\n\r\n");
  time_t now = time(NULL);
  struct tm today;
  localtime_r(&now, &today);
  memmove(record + 100, record + 98, 1280);
  record[98] = (unsigned char)today.tm_yday;
  lseek(new_file, 0, SEEK_SET);
  (void)!write(new_file, record, 1382);
  fsync(new_file);
  close(new_file);
  sync_folder();
  close(old);
  say("File conversion complete...\r\n");
  sigset_t pending;
  sigpending(&pending);
  sigprocmask(SIG_SETMASK, &before, NULL);
  return 0;
}
