#!/bin/sh
# Runs exactly the test cases named in LIST (one Suite.Case a line; blank lines and lines
# starting with # are skipped) in the GoogleTest PROGRAM, with any further words passed on to it.
# It fails before running anything when a listed case is not in PROGRAM, so that a case renamed
# or removed cannot drop out of the run unnoticed, as it would from a name pattern.
set -eu
[ $# -ge 2 ] || { echo "usage: $0 PROGRAM LIST [ARGUMENT...]" >&2; exit 2; }
program=$1
list=$2
shift 2

wanted=$(grep -v -e '^[[:space:]]*$' -e '^#' "$list") || true
[ -n "$wanted" ] || { echo "$list names no test case" >&2; exit 1; }
if printf '%s\n' "$wanted" | grep -q -e '[*?:[:space:]]' -e '^-'; then
  echo "$list: one name a line, exact, without wildcards, spaces or colons" >&2
  exit 1
fi
duplicated=$(printf '%s\n' "$wanted" | sort | uniq -d)
[ -z "$duplicated" ] || { echo "$list names twice: $duplicated" >&2; exit 1; }

# --gtest_list_tests prints each suite as "Suite." and its cases below it, indented.
listing=$("$program" --gtest_list_tests)
present=$(printf '%s\n' "$listing" | awk '/^[^ ].*\.$/ { suite = $1; next } /^  / { print suite $1 }')
missing=$(printf '%s\n' "$wanted" | grep -v -x -F -e "$present") || true
if [ -n "$missing" ]; then
  echo "$list names test cases that $program does not have:" >&2
  printf '  %s\n' $missing >&2
  exit 1
fi
exec "$program" "--gtest_filter=$(printf '%s\n' "$wanted" | paste -s -d:)" "$@"
