#!/usr/bin/env bash
# The README's loop over many installations, taken from the README itself and run over scratch
# folders: it upgrades the ready ones, run again it changes nothing and exits 0, and it stops at
# a folder that is not ready with status 1, the folders after it untouched.
# Usage: readme_loop_test.sh README.md DIRECTORY_OF_quorvane-upgrade
set -uo pipefail
readme=$1
export PATH="$(cd "$2" && pwd):$PATH"
export ASAN_OPTIONS=detect_leaks=0

loop=$(awk '/^### Many installations/ {section = 1} section && /^```sh$/ {inside = 1; next}
            inside && /^```$/ {exit} inside {print}' "$readme")
[[ $loop == *"quorvane-upgrade --check"* ]] || { echo "no loop found in $readme"; exit 1; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
run_loop() {
  local here=${loop//\/srv/$root/srv}
  (cd "$root" && bash -c "${here//\/var\/log\/quorvane-upgrade.log/$root/upgrade.log}" 2>&1)
}
# Every file under the root with its bytes' digest, in a stable order.
state() { (cd "$root" && find srv -type f -print0 | sort -z | xargs -0 sha256sum); }
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

for site in a b c/deeper; do
  mkdir -p "$root/srv/$site"
  head -c 1380 /dev/urandom > "$root/srv/$site/QUORVANE.CHP"
  cp "$root/srv/$site/QUORVANE.CHP" "$root/srv/$site/original"
done

output=$(run_loop); status=$?
[[ $status == 0 ]] || fail "first pass: status $status: $output"
for site in a b c/deeper; do
  folder=$root/srv/$site
  cmp -s "$folder/QUORVANE.OLD" "$folder/original" || fail "$site: QUORVANE.OLD is not the old file"
  [[ $(stat -c %s "$folder/QUORVANE.CHP") == 1382 ]] || fail "$site: QUORVANE.CHP is not 1382 bytes"
  grep -qE "status 0 $folder"$'\r''?$' "$root/upgrade.log" || fail "$site: no record in the log"
  [[ ! -e $folder/upgrade.log ]] || fail "$site: a log beside the data"
done
[[ $(grep -c 'File conversion complete' "$root/upgrade.log") == 3 ]] ||
  fail "the log does not hold the three transcripts: $(cat "$root/upgrade.log")"

before=$(state)
output=$(run_loop); status=$?
[[ $status == 0 ]] || fail "second pass: status $status: $output"
[[ $(state) == "$before" ]] || fail "second pass changed files"
[[ $(grep -c '^done: ' <<< "$output") == 3 ]] || fail "second pass did not find three done: $output"

# A stale backup in the first folder in the loop's order stops it there; a new ready folder
# after it stays as it was.
mkdir -p "$root/srv/0-blocked" "$root/srv/z-new"
head -c 1380 /dev/urandom > "$root/srv/0-blocked/QUORVANE.CHP"
head -c 1380 /dev/urandom > "$root/srv/0-blocked/QUORVANE.OLD"
head -c 1380 /dev/urandom > "$root/srv/z-new/QUORVANE.CHP"
before=$(state)
output=$(run_loop); status=$?
[[ $status == 1 ]] || fail "blocked pass: status $status, not 1: $output"
grep -q '^not ready: stale-backup: QUORVANE.OLD already exists, a stale backup' <<< "$output" ||
  fail "blocked pass did not say the utility's line: $output"
grep -q "stopped at $root/srv/0-blocked" <<< "$output" || fail "blocked pass did not say where: $output"
[[ $(state) == "$before" ]] || fail "blocked pass changed files"

# Mended, the loop goes on and upgrades the new folder.
mv "$root/srv/0-blocked/QUORVANE.OLD" "$root/stale-backup"
output=$(run_loop); status=$?
[[ $status == 0 ]] || fail "mended pass: status $status: $output"
[[ -f $root/srv/z-new/QUORVANE.OLD && -f $root/srv/0-blocked/QUORVANE.OLD ]] ||
  fail "mended pass did not upgrade the rest: $output"

((failures == 0)) && echo "the README's loop: all passes as described"
exit $((failures > 0))
