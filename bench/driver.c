/* Times whole runs of two programs in one folder, alternating between them, each run on a
 * freshly laid version 1.2 data file, and counts the page faults of each run (the kernel's
 * account of the finished child). Only the run itself is timed: fork, exec, exit. The folder
 * may hold other entries: they stay. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double seconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

/* Lays the same 1380 patterned bytes before each run and removes the backup of the run before,
   since the yardstick in bench/minimal.c stops without converting when QUORVANE.OLD exists. */
static void lay_data_file(void) {
  unlink("QUORVANE.CHP");
  unlink("QUORVANE.OLD");
  unsigned char record[1380];
  for (int i = 0; i < 1380; ++i) record[i] = (unsigned char)(i * 7);
  int file = open("QUORVANE.CHP", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  (void)!write(file, record, sizeof record);
  close(file);
}

struct run {
  double seconds;
  long page_faults; /* minor and major */
};

static struct run run(const char* program) {
  lay_data_file();
  const double start = seconds();
  pid_t child = fork();
  if (child == 0) {
    /* Output goes to /dev/null, so that the speed of a terminal or a pipe does not enter the time. */
    int null_output = open("/dev/null", O_WRONLY);
    dup2(null_output, 1);
    execl(program, program, (char*)NULL);
    /* Reached only when exec fails; the parent then sees status 127 and ends the whole benchmark. */
    _exit(127);
  }
  int status;
  struct rusage usage;
  wait4(child, &status, 0, &usage);
  const double elapsed = seconds() - start;
  /* Exit status 0 alone does not prove an upgrade: bench/minimal.c also returns 0 when it finds no
     data file. The backup's presence shows that the rename took place. */
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || access("QUORVANE.OLD", F_OK) != 0) {
    fprintf(stderr, "%s did not upgrade\n", program);
    exit(1);
  }
  return (struct run){elapsed, usage.ru_minflt + usage.ru_majflt};
}

static int compare(const void* left, const void* right) {
  const double a = *(const double*)left, b = *(const double*)right;
  /* Gives -1, 0 or 1, because the difference of two times less than a second apart would become 0
     as an int. */
  return (a > b) - (a < b);
}

static int compare_counts(const void* left, const void* right) {
  const long a = *(const long*)left, b = *(const long*)right;
  return (a > b) - (a < b);
}

int main(int argc, char** argv) {
  if (argc < 4 || argc > 6) {
    fprintf(stderr,
            "usage: driver RUNS UTILITY BASELINE [BASELINE_NAME [UTILITY_NAME]] (in the folder to "
            "run in)\n");
    return 2;
  }
  const int runs = atoi(argv[1]);
  const char* names[2] = {argc == 6 ? argv[5] : "utility", argc >= 5 ? argv[4] : "baseline"};
  if (runs < 1) {
    fprintf(stderr, "RUNS must be a positive number\n");
    return 2;
  }
  double* times[2] = {calloc((size_t)runs, sizeof(double)), calloc((size_t)runs, sizeof(double))};
  long* faults[2] = {calloc((size_t)runs, sizeof(long)), calloc((size_t)runs, sizeof(long))};
  for (int i = 0; i < runs; ++i) {
    /* Even rounds start with the utility and odd ones with the baseline, so that neither always
       gains or loses by going first. */
    const int first = i % 2;
    for (int turn = 0; turn < 2; ++turn) {
      const int p = turn == 0 ? first : 1 - first;
      const struct run made = run(argv[2 + p]);
      times[p][i] = made.seconds;
      faults[p][i] = made.page_faults;
    }
  }
  double median[2];
  for (int p = 0; p < 2; ++p) {
    qsort(times[p], (size_t)runs, sizeof(double), compare);
    qsort(faults[p], (size_t)runs, sizeof(long), compare_counts);
    /* Figures are picked by rank, without interpolation: 10 runs give index 5, the sixth smallest,
       as the median, index 1 for 10% and index 9, the largest, for 90%. A single run gives index 0
       for all three. */
    median[p] = times[p][runs / 2];
    printf(
        "  %-9s median %9.1f us   10%% %9.1f us   90%% %9.1f us   page faults %ld (%ld to %ld)\n",
        names[p], median[p] * 1e6, times[p][runs / 10] * 1e6, times[p][runs * 9 / 10] * 1e6,
        faults[p][runs / 2], faults[p][0], faults[p][runs - 1]);
  }
  printf("  ratio of medians, %s / %s: %.3f\n", names[0], names[1], median[0] / median[1]);
  return 0;
}
