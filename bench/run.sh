#!/usr/bin/env bash
# Benchmarks the release build of quorvane-upgrade on a tmpfs of its own. On demand only: not
# part of the test suite, and it asserts nothing.
#
#   bench/run.sh [RUNS] [LARGE_RUNS] [ENTRIES]
#
# 1. A folder that holds only the data file: RUNS runs of the utility against as many of
#    baseline.c, a minimal (dynamically linked) C program that makes the same system calls as
#    the utility did when it was written, alternating the two.
# 2. A folder that also holds ENTRIES (100000) other files: LARGE_RUNS runs of the utility
#    against as many of one_pass.c, the same calls with one case-blind pass over the folder
#    (getdents64 into a 1 MiB buffer) in place of the three scans.
# 3. The system calls of one run of each program in each folder, by name (strace -f): whatever
#    the build of the day makes, nothing is assumed.
# 4. The heap allocations of one run of the utility and of baseline.c, counted with valgrind's
#    callgrind (memcheck cannot see the allocations of a statically linked binary).
#
# TERM is unset for every run, so that neither program touches a terminal; the utility clears
# the screen only where there is one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-2000}
large_runs=${2:-200}
entries=${3:-100000}
unset TERM

(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release -j "$(nproc)" >/dev/null)
utility="$root/build/release/src/quorvane-upgrade"
work=$(mktemp -d /tmp/quorvane-bench.XXXXXX)
trap 'umount "$work/tmpfs" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/tmpfs"
if [[ $(id -u) -eq 0 ]] && mount -t tmpfs -o size=64m tmpfs "$work/tmpfs" 2>/dev/null; then
  echo "Folders: on a tmpfs of their own"
else
  echo "Folders: under $work (no tmpfs could be mounted)"
fi
small="$work/tmpfs/small"
large="$work/tmpfs/large"
mkdir "$small" "$large"
(cd "$large" && seq -f 'DATA%06g.DAT' 1 "$entries" | xargs touch)
for program in baseline one_pass driver; do
  cc -O2 -o "$work/$program" "$root/bench/$program.c"
done
if command -v file >/dev/null; then echo "Utility: $(file -b "$utility" | cut -d, -f1-4)"; fi

echo
echo "1. Only the data file in the folder, $runs runs each (goal: utility at most 0.85 x baseline)"
(cd "$small" && "$work/driver" "$runs" "$utility" "$work/baseline" baseline)
echo
echo "2. $entries other entries in the folder, $large_runs runs each (goal: utility at most 1.2 x one-pass)"
(cd "$large" && "$work/driver" "$large_runs" "$utility" "$work/one_pass" one-pass)

# The calls of one run of PROGRAM in FOLDER on a fresh sample, as "name count" lines.
count_calls() {
  local program=$1 folder=$2 log="$work/strace.log"
  rm -f "$folder/QUORVANE.CHP" "$folder/QUORVANE.OLD"
  "$root/scripts/make-demo-data.sh" "$folder"
  (cd "$folder" && strace -f -qq -o "$log" "$program" >/dev/null)
  [[ -e "$folder/QUORVANE.OLD" ]] || { echo "$program did not upgrade under strace" >&2; exit 1; }
  sed -E 's/^[0-9]+ +//' "$log" | grep -oE '^[a-z0-9_]+\(' | tr -d '(' | sort | uniq -c |
    awk '{ print $2, $1 }'
}

echo
if command -v strace >/dev/null; then
  count_calls "$utility" "$small" > "$work/calls.1"
  count_calls "$work/baseline" "$small" > "$work/calls.2"
  count_calls "$utility" "$large" > "$work/calls.3"
  count_calls "$work/one_pass" "$large" > "$work/calls.4"
  echo "3. System calls of one run (strace -f)"
  printf '  %-16s %22s   %22s\n' "" "only the data file" "$entries other entries"
  printf '  %-16s %10s %10s   %10s %10s\n' call utility baseline utility one-pass
  awk '
    FNR == 1 { ++column }
    { calls[$1, column] = $2; total[column] += $2; seen[$1] }
    END {
      printf "  %-16s %10d %10d   %10d %10d\n", "(all)", total[1], total[2], total[3], total[4]
      for (name in seen)
        printf "  %-16s %10d %10d   %10d %10d\n", name, calls[name, 1], calls[name, 2], calls[name, 3], calls[name, 4]
    }' "$work/calls.1" "$work/calls.2" "$work/calls.3" "$work/calls.4" | LC_ALL=C sort
else
  echo "3. System calls: skipped, strace is not installed"
fi

echo
if command -v valgrind >/dev/null; then
  for program in "$utility" "$work/baseline"; do
    rm -f "$small/QUORVANE.CHP" "$small/QUORVANE.OLD"
    "$root/scripts/make-demo-data.sh" "$small"
    (cd "$small" && valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$program" >/dev/null 2>&1)
    echo "4. Heap allocations in one run, $(basename "$program"): $(awk -f "$root/bench/heap_allocations.awk" "$work/callgrind.out")"
  done
else
  echo "4. Heap allocations: skipped, valgrind is not installed"
fi
