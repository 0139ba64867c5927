#!/usr/bin/env bash
# Benchmarks the release build of quorvane-upgrade on a tmpfs of its own. On demand only: not
# part of the test suite, and it asserts nothing.
#
#   bench/run.sh [RUNS] [LARGE_RUNS] [ENTRIES]
#
# 1. A folder that holds only the data file: RUNS runs of the utility against as many of
#    minimal.c linked statically (the yardstick: the steps of an upgrade and nothing else),
#    alternating the two, then as many against minimal.c linked dynamically; each run's page
#    faults; the difference in parts (minimal.c linked as the utility is, then also writing to
#    as many more pages as the utility takes more page faults); the size of each binary.
# 2. A folder that also holds ENTRIES (100000) other files: LARGE_RUNS runs of the utility
#    against as many of one_pass.c (one case-blind pass over the folder, getdents64 into a
#    1 MiB buffer).
# 3. The system calls of one run of each program in each folder, by name (strace -f), and the
#    utility's own in the order it makes them in the folder with only the data file: whatever
#    the build of the day makes, nothing is assumed.
# 4. The heap allocations of one run of the utility and of the static minimal program, counted
#    with valgrind's callgrind (memcheck cannot see the allocations of a statically linked
#    binary).
#
# TERM is unset for every run, so that neither program touches a terminal; the utility clears
# the screen only where there is one. The machine's load is printed first and last: figures
# taken while other work runs say so.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-2000}
large_runs=${2:-200}
entries=${3:-100000}
unset TERM

(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release -j 6 >/dev/null)
utility="$root/build/release/src/quorvane-upgrade"
work=$(mktemp -d /tmp/quorvane-bench.XXXXXX)
trap 'umount "$work/tmpfs" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/tmpfs"
if [[ $(id -u) -eq 0 ]] && mount -t tmpfs -o size=64m tmpfs "$work/tmpfs" 2>/dev/null; then
  echo "Folders: on a tmpfs of their own"
else
  echo "Folders: under $work (no tmpfs could be mounted)"
fi
echo "Load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
small="$work/tmpfs/small"
large="$work/tmpfs/large"
mkdir "$small" "$large"
(cd "$large" && seq -f 'DATA%06g.DAT' 1 "$entries" | xargs touch)
cc -O2 -static -o "$work/minimal" "$root/bench/minimal.c"
cc -O2 -o "$work/minimal_dynamic" "$root/bench/minimal.c"
for program in one_pass driver; do
  cc -O2 -o "$work/$program" "$root/bench/$program.c"
done
if command -v file >/dev/null; then echo "Utility: $(file -b "$utility" | cut -d, -f1-4)"; fi

echo
echo "1. Only the data file in the folder, $runs runs each (goal: utility at most 1.05 x minimal, static)"
(cd "$small" && "$work/driver" "$runs" "$utility" "$work/minimal" minimal)
echo "   and against the same program linked dynamically:"
(cd "$small" && "$work/driver" "$runs" "$utility" "$work/minimal_dynamic" dynamic)
# What the difference is made of: the minimal program linked as the utility is (a static PIE,
# its relocations applied at start-up and then read-only), and that one again writing to as many
# more pages as the utility takes more page faults than the former (medians of 200 runs).
fault_median() { sed -nE "s/^  $1 +median.* page faults ([0-9]+) .*/\1/p" <<<"$2"; }
pie_flags=(-O2 -fPIE -static-pie -Wl,-z,relro,-z,now)
cc "${pie_flags[@]}" -o "$work/minimal_pie" "$root/bench/minimal.c"
echo "   The difference in parts: the minimal program linked as the utility is (static PIE, relro, now),"
(cd "$small" && "$work/driver" "$runs" "$work/minimal_pie" "$work/minimal" minimal pie)
pie_faults=$(cd "$small" && "$work/driver" 200 "$utility" "$work/minimal_pie" pie)
extra_pages=$(($(fault_median utility "$pie_faults") - $(fault_median pie "$pie_faults")))
if ((extra_pages > 0)); then
  cc "${pie_flags[@]}" -DEXTRA_PAGES="$extra_pages" -o "$work/minimal_pages" "$root/bench/minimal.c"
  echo "   the same writing to $extra_pages more pages (the utility's page faults beyond it, over 200 runs),"
  (cd "$small" && "$work/driver" "$runs" "$work/minimal_pages" "$work/minimal" minimal pages)
  echo "   and the utility against that one: what its system calls and its own code cost."
  (cd "$small" && "$work/driver" "$runs" "$utility" "$work/minimal_pages" pages)
fi
echo "   Size of each binary, bytes (file; text, data, bss as loaded):"
for program in "$utility" "$work/minimal" "$work/minimal_dynamic"; do
  read -r text data bss _ < <(size "$program" | tail -n 1)
  printf '  %-16s %9d   %9d %9d %9d\n' "$(basename "$program")" "$(stat -c %s "$program")" \
    "$text" "$data" "$bss"
done
echo
echo "2. $entries other entries in the folder, $large_runs runs each (goal: utility at most 1.2 x one-pass)"
(cd "$large" && "$work/driver" "$large_runs" "$utility" "$work/one_pass" one-pass)

# The calls of one run of PROGRAM in FOLDER on a fresh sample, strace's log in LOG.
trace_run() {
  local program=$1 folder=$2 log=$3
  rm -f "$folder/QUORVANE.CHP" "$folder/QUORVANE.OLD"
  "$root/scripts/make-demo-data.sh" "$folder"
  (cd "$folder" && strace -f -qq -o "$log" "$program" >/dev/null)
  [[ -e "$folder/QUORVANE.OLD" ]] || { echo "$program did not upgrade under strace" >&2; exit 1; }
}
# A log's calls as "name count" lines.
count_calls() {
  sed -E 's/^[0-9]+ +//' "$1" | grep -oE '^[a-z0-9_]+\(' | tr -d '(' | sort | uniq -c |
    awk '{ print $2, $1 }'
}

echo
if command -v strace >/dev/null; then
  trace_run "$utility" "$small" "$work/trace.1"
  trace_run "$work/minimal" "$small" "$work/trace.2"
  trace_run "$utility" "$large" "$work/trace.3"
  trace_run "$work/one_pass" "$large" "$work/trace.4"
  for n in 1 2 3 4; do count_calls "$work/trace.$n" >"$work/calls.$n"; done
  echo "3. System calls of one run (strace -f)"
  printf '  %-16s %22s   %22s\n' "" "only the data file" "$entries other entries"
  printf '  %-16s %10s %10s   %10s %10s\n' call utility minimal utility one-pass
  awk '
    FNR == 1 { ++column }
    { calls[$1, column] = $2; total[column] += $2; seen[$1] }
    END {
      printf "  %-16s %10d %10d   %10d %10d\n", "(all)", total[1], total[2], total[3], total[4]
      for (name in seen)
        printf "  %-16s %10d %10d   %10d %10d\n", name, calls[name, 1], calls[name, 2], calls[name, 3], calls[name, 4]
    }' "$work/calls.1" "$work/calls.2" "$work/calls.3" "$work/calls.4" | LC_ALL=C sort
  echo "   The utility's, in their order, with only the data file:"
  sed -E 's/^[0-9]+ +//; s/^(.{100}).*$/\1.../' "$work/trace.1" | awk '{ printf "  %3d %s\n", NR, $0 }'
else
  echo "3. System calls: skipped, strace is not installed"
fi

echo
if command -v valgrind >/dev/null; then
  for program in "$utility" "$work/minimal"; do
    rm -f "$small/QUORVANE.CHP" "$small/QUORVANE.OLD"
    "$root/scripts/make-demo-data.sh" "$small"
    (cd "$small" && valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$program" >/dev/null 2>&1)
    echo "4. Heap allocations in one run, $(basename "$program"): $(awk -f "$root/bench/heap_allocations.awk" "$work/callgrind.out")"
  done
else
  echo "4. Heap allocations: skipped, valgrind is not installed"
fi
echo
echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
