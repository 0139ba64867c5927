#!/usr/bin/env bash
# Times many runs of the release build of quorvane-upgrade against a minimal C program that
# makes the same system calls, side by side in one folder on a tmpfs, and prints the ratio;
# then counts the heap allocations of one run. On demand only: not part of the test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-2000}

(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release -j "$(nproc)" >/dev/null)
work=$(mktemp -d /tmp/quorvane-bench.XXXXXX)
trap 'umount "$work/folder" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/folder"
if [[ $(id -u) -eq 0 ]] && mount -t tmpfs -o size=1m tmpfs "$work/folder" 2>/dev/null; then
  echo "Folder: a tmpfs of its own"
else
  echo "Folder: $work/folder (no tmpfs could be mounted)"
fi
cc -O2 -o "$work/baseline" "$root/bench/baseline.c"
cc -O2 -o "$work/driver" "$root/bench/driver.c"
(cd "$work/folder" && "$work/driver" "$runs" "$root/build/release/src/quorvane-upgrade" "$work/baseline")

if command -v valgrind >/dev/null; then
  (cd "$work/folder" && rm -f QUORVANE.OLD QUORVANE.CHP && head -c 1380 /dev/zero > QUORVANE.CHP &&
   valgrind "$root/build/release/src/quorvane-upgrade" 2>&1 >/dev/null | grep "heap usage" | sed 's/^==[0-9]*== */Heap, utility: /')
  (cd "$work/folder" && rm -f QUORVANE.OLD QUORVANE.CHP && head -c 1380 /dev/zero > QUORVANE.CHP &&
   valgrind "$work/baseline" 2>&1 >/dev/null | grep "heap usage" | sed 's/^==[0-9]*== */Heap, baseline: /')
fi
