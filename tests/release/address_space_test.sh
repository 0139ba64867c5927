#!/usr/bin/env bash
# The release binary within a small address space (ulimit -v, as shared hosts set it): it
# upgrades a sample, and a zone file far larger than any zone file (8 GiB, a hole after a real
# zone file's start) is the refusal that names it, not an abort: nothing of the run is held in
# memory it did not set aside. Also: the binary carries no C++ exception runtime, which nothing
# of the program throws into, and which a checked call of the standard library brings back.
set -euo pipefail
utility=$(realpath "${1:?usage: address_space_test.sh RELEASE_UTILITY DEMO_DATA_SCRIPT}")
make_demo_data=${2:?usage: address_space_test.sh RELEASE_UTILITY DEMO_DATA_SCRIPT}

fail() { echo "FAIL: $*"; exit 1; }

symbols=$(nm "$utility") || fail "nm cannot read $utility"
if grep -qw '__cxa_throw' <<<"$symbols"; then
  fail "$utility links the C++ exception runtime (__cxa_throw)"
fi
echo "no C++ exception runtime in the binary"

command -v prlimit >/dev/null || { echo "SKIPPED: prlimit is not installed"; exit 77; }
zone=/usr/share/zoneinfo/Pacific/Kiritimati
[[ -f $zone ]] || { echo "SKIPPED: no zone data for Pacific/Kiritimati"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
limit=$((64 << 20))

mkdir "$scratch/upgraded"
"$make_demo_data" "$scratch/upgraded"
status=0
(cd "$scratch/upgraded" && TZ=Pacific/Kiritimati prlimit --as=$limit -- "$utility" >"$scratch/out" 2>&1) || status=$?
[[ $status -eq 0 ]] || fail "exit status $status within $limit bytes: $(cat "$scratch/out")"
[[ $(stat -c %s "$scratch/upgraded/QUORVANE.CHP") -eq 1382 ]] || fail "no version 1.4 file"
echo "upgraded the sample within $limit bytes of address space"

cp "$zone" "$scratch/huge"
truncate -s 8G "$scratch/huge"
mkdir "$scratch/refused"
"$make_demo_data" "$scratch/refused"
cp "$scratch/refused/QUORVANE.CHP" "$scratch/original"
status=0
(cd "$scratch/refused" && TZ="$scratch/huge" prlimit --as=$limit -- "$utility" >"$scratch/out" 2>&1) || status=$?
[[ $status -eq 1 ]] || fail "exit status $status for an 8 GiB zone file: $(cat "$scratch/out")"
grep -qF "The local time zone file $scratch/huge is not a time zone file." "$scratch/out" ||
  fail "no refusal that names the zone file: $(cat "$scratch/out")"
cmp -s "$scratch/refused/QUORVANE.CHP" "$scratch/original" || fail "the data file changed"
[[ ! -e "$scratch/refused/QUORVANE.OLD" ]] || fail "a backup was made"
echo "an 8 GiB zone file is refused by name within $limit bytes, the folder unchanged"
