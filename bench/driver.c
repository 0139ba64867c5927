/* Times whole runs of two programs in one folder, alternating between them, each run on a
 * freshly laid version 1.2 data file. Only the run itself is timed: fork, exec, exit. The
 * folder may hold other entries: they stay. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double seconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

/* Both names go first, so that a backup left by the run before can neither stop the next program
   nor pass for its result. */
static void lay_data_file(void) {
  unlink("QUORVANE.CHP");
  unlink("QUORVANE.OLD");
  unsigned char record[1380];
  for (int i = 0; i < 1380; ++i) record[i] = (unsigned char)(i * 7);
  int file = open("QUORVANE.CHP", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  (void)!write(file, record, sizeof record);
  close(file);
}

static double run(const char* program) {
  lay_data_file();
  const double start = seconds();
  pid_t child = fork();
  if (child == 0) {
    int null_output = open("/dev/null", O_WRONLY);
    dup2(null_output, 1);
    execl(program, program, (char*)NULL);
    /* Reached only when execl fails. Leaving by _exit keeps the child out of the parent's loop and
       its copied stdio buffers unwritten; the parent sees 127 and stops. */
    _exit(127);
  }
  int status;
  waitpid(child, &status, 0);
  const double elapsed = seconds() - start;
  /* Exit status 0 alone proves nothing: one_pass.c also returns 0 when it finds no data file or a
     backup in the way. The backup's presence shows that the rename took place. */
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || access("QUORVANE.OLD", F_OK) != 0) {
    fprintf(stderr, "%s did not upgrade\n", program);
    exit(1);
  }
  return elapsed;
}

static int compare(const void* left, const void* right) {
  const double a = *(const double*)left, b = *(const double*)right;
  /* Gives -1, 0 or 1. A difference cast to int would turn 0.002 - 0.001 into 0 and call the two
     times equal. */
  return (a > b) - (a < b);
}

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    fprintf(stderr,
            "usage: driver RUNS UTILITY BASELINE [BASELINE_NAME] (in the folder to run in)\n");
    return 2;
  }
  const int runs = atoi(argv[1]);
  const char* names[2] = {"utility", argc == 5 ? argv[4] : "baseline"};
  if (runs < 1) {
    fprintf(stderr, "RUNS must be a positive number\n");
    return 2;
  }
  double* times[2] = {calloc((size_t)runs, sizeof(double)), calloc((size_t)runs, sizeof(double))};
  for (int i = 0; i < runs; ++i) {
    /* Even rounds start with argv[2], odd ones with argv[3], so neither program always has the
       first place; times[0] still belongs to argv[2]. */
    const int first = i % 2;
    times[first][i] = run(argv[2 + first]);
    times[1 - first][i] = run(argv[3 - first]);
  }
  double median[2];
  for (int p = 0; p < 2; ++p) {
    qsort(times[p], (size_t)runs, sizeof(double), compare);
    /* With 10 runs the sorted indexes are 5 here and 1 and 9 below; an even count takes the upper
       middle value, not a mean. */
    median[p] = times[p][runs / 2];
    printf("  %-9s median %9.1f us   10%% %9.1f us   90%% %9.1f us\n", names[p], median[p] * 1e6,
           times[p][runs / 10] * 1e6, times[p][runs * 9 / 10] * 1e6);
  }
  printf("  ratio of medians, utility / %s: %.3f\n", names[1], median[0] / median[1]);
  return 0;
}
