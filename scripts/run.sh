#!/usr/bin/env bash
# Builds quorvane-upgrade and runs it with the words given (a FOLDER, --check FOLDER, --help),
# or, given none, on a new demo folder that holds a sample version 1.2 data file, and shows the
# files the run leaves.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-dependencies.sh"
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release -j "$(nproc)" >/dev/null)
utility="$root/build/release/src/quorvane-upgrade"

if [[ $# -gt 0 ]]; then
  exec "$utility" "$@"
fi

demo=$(mktemp -d /tmp/quorvane-demo.XXXXXX)
"$root/scripts/make-demo-data.sh" "$demo"
echo "Demo folder: $demo (a sample version 1.2 QUORVANE.CHP)"
ls -l "$demo"
echo
status=0
"$utility" "$demo" || status=$?
echo
echo "Exit status: $status. The folder now holds:"
ls -l "$demo"
stamp=$(od -A n -t d2 -j 98 -N 2 "$demo/QUORVANE.CHP" | tr -d ' ')
echo "The new QUORVANE.CHP is stamped at offset 98 with day $stamp: today's number in Quorvane's"
echo "own count of days (1 January 1991 is day 1, and only the leap days of 1992, 1996 and 2000"
echo "count), which Quorvane 1.4 reads as the day of the upgrade."
