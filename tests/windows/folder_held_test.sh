#!/usr/bin/env bash
# A folder that another program holds open without sharing it for changes (a backup or sync
# client, an indexer) is named as that, never as one that this user may not change.
#
# Wine refuses the check's open of such a folder as Windows does, but lets the rename and the
# create go through all the same; Windows refuses the rename (error 32), which the upgrade then
# undoes. So only the check is shown here.
#
#   folder_held_test.sh WINE_RUN UTILITY HELPERS DEMO_DATA
set -euo pipefail
source "$(dirname "$0")/wine_support.sh"

data_folder held
mkfifo "$scratch/held.release"
helper hold_file "$(windows_path "$scratch/held")" folder <> "$scratch/held.release" \
  > "$scratch/held.holder" &
holder=$!
wait_for_text "$scratch/held.holder" held 30
status=0
(cd "$scratch/held" && run_wine "$utility" --check > "$scratch/held.out" < /dev/null) || status=$?
echo > "$scratch/held.release"
wait "$holder"
lines "not ready: in-use: Another program holds this folder open without sharing it for changes; close that program, then run the upgrade again." |
  cmp -s - "$scratch/held.out" || fail "the check said: $(cat -v "$scratch/held.out")"
[[ $status -eq 1 ]] || fail "the check ended with $status"
check_unchanged held
echo "a folder held without sharing is named as held by another program"
