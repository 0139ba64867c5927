#!/usr/bin/env bash
# The example batch file for many installations (examples/windows/upgrade-all.cmd), run by
# wine's cmd as a Windows administrator would run it: it upgrades every folder below the root
# that holds a data file, each once, keeps a record of each in the log, changes nothing when run
# again, and stops with ERRORLEVEL 1 at a folder that is not ready, which it leaves as it was.
#
#   fleet_cmd_test.sh WINE_RUN UTILITY HELPERS DEMO_DATA BATCH_FILE
set -euo pipefail
source "$(dirname "$0")/wine_support.sh"
batch=${1:?usage: $0 WINE_RUN UTILITY HELPERS DEMO_DATA BATCH_FILE}

# The batch file beside the utility, as the .zip has them.
mkdir "$scratch/tools"
cp "$batch" "$scratch/tools/upgrade-all.cmd"
cp "$utility" "$scratch/tools/quorvane-upgrade.exe"
mkdir -p "$scratch/root/site b" "$scratch/root/empty"
for site in "site a" "site b/deeper"; do
  data_folder "root/$site"
done
run_batch() {
  (cd "$scratch" && run_wine cmd /c "$(windows_path "$scratch/tools/upgrade-all.cmd")" \
    "$(windows_path "$scratch/root")" "$(windows_path "$scratch/upgrade.log")" < /dev/null \
    > "$scratch/batch.out" 2>&1)
}
state() { (cd "$scratch/root" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }

run_batch || fail "first run: ERRORLEVEL $?: $(cat "$scratch/batch.out")"
for site in "site a" "site b/deeper"; do
  check_upgraded "root/$site"
done
[[ $(grep -c ' status 0 ' "$scratch/upgrade.log") == 4 ]] ||
  fail "the log does not hold a check and an upgrade of each folder: $(cat "$scratch/upgrade.log")"

before=$(state)
run_batch || fail "second run: ERRORLEVEL $?: $(cat "$scratch/batch.out")"
[[ $(state) == "$before" ]] || fail "the second run changed files"
[[ $(grep -c ' status 3 ' "$scratch/upgrade.log") == 2 ]] || fail "the second run did not find both done"

data_folder "root/stale"
head -c 1380 /dev/urandom > "$scratch/root/stale/QUORVANE.OLD"
before=$(state)
status=0
run_batch || status=$?
[[ $status == 1 ]] || fail "a stale backup: ERRORLEVEL $status, not 1: $(cat "$scratch/batch.out")"
grep -q 'stopped at .*stale' "$scratch/batch.out" || fail "the batch does not say where it stopped"
grep -q 'not ready: stale-backup: ' "$scratch/batch.out" || fail "the check's line is not shown"
[[ $(state) == "$before" ]] || fail "the blocked run changed files"
echo "upgrade-all.cmd: every folder once, a log of each, nothing changed again, a stop at a stale backup"
