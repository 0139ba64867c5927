#!/usr/bin/env bash
# After "--" a word in an option's Windows spelling is a folder: "/check" names the folder check
# at the root of the current drive, which does not exist here, so the run cannot enter it.
#
#   end_of_options_test.sh WINE_RUN UTILITY HELPERS DEMO_DATA
set -euo pipefail
source "$(dirname "$0")/wine_support.sh"

# Wine takes a name that begins with "/" for this machine's own path when that path exists, in
# any letter case, and for one on the current drive otherwise. The run starts at the root of the
# prefix's drive C:, where only wine makes folders.
drive_c=$wine_prefix/drive_c
[[ -z $(find / "$drive_c" -maxdepth 1 -iname check) ]] ||
  skip "this machine has a folder /check or C:\\check, which wine would take \"/check\" for"

status=0
(cd "$drive_c" && run_wine "$utility" -- /check) > "$scratch/out" 2> "$scratch/err" < /dev/null || status=$?
[[ $status == 2 ]] || fail "after --, /check was no folder (status $status): $(cat -v "$scratch/out")"
grep -qF "cannot enter folder '/check'" "$scratch/err" || fail "after --: $(cat -v "$scratch/err")"
[[ ! -s "$scratch/out" ]] || fail "after --, the run said: $(cat -v "$scratch/out")"
echo "after --, /check is a folder"
