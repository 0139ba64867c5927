#!/usr/bin/env bash
# A folder whose entries cannot be listed is reported, never taken for a folder without a data
# file, and nothing in it changes.
#
# Wine lists a folder with the permissions of the Linux process. Root lists any folder, so the
# utility runs as root without the capabilities that override permissions, in a folder that
# may be read but not searched: wine then cannot look at a single entry and fails the listing.
# (A folder that may be searched but not read, wine takes for empty: that case wine cannot
# show.)
#
#   unlistable_folder_test.sh WINE_RUN UTILITY HELPERS DEMO_DATA
set -euo pipefail
source "$(dirname "$0")/wine_support.sh"
[[ $(id -u) -eq 0 ]] || skip "dropping root's permission overrides needs root"
command -v setpriv > /dev/null || skip "setpriv(1) is not installed"

data_folder closed
words=$(system_words 5)
chmod 0611 "$scratch/closed"
status=0
setpriv --bounding-set=-dac_override,-dac_read_search "$wine_run" "$helpers/quorvane_launch.exe" \
  --in "$(windows_path "$scratch/closed")" --output "$(windows_path "$scratch/closed.out")" \
  -- "$utility" > "$scratch/closed.end" || status=$?
chmod 0755 "$scratch/closed"
[[ $status -eq 0 ]] || fail "the launcher failed with $status"
{
  banner
  lines "Could not look for QUORVANE.CHP in this folder: error 5 ($words)." "Program Aborted..."
} > "$scratch/closed.expected"
cmp "$scratch/closed.out" "$scratch/closed.expected" ||
  fail "not the transcript of a folder that cannot be listed: $(cat -v "$scratch/closed.out")"
grep -q "exit 0x00000001" "$scratch/closed.end" || fail "ended with $(tr -d '\r' < "$scratch/closed.end")"
check_unchanged closed
echo "a folder that cannot be listed is reported with error 5 ($words), and left alone"
