#!/usr/bin/env bash
# Under wine the new QUORVANE.CHP gets the old file's Linux permission bits exactly: never wider
# (wine's DACL, made up from the bits, has none of the group's, and a copy of it had given the
# group the owner's rights: 600 became 770), never narrower, set-group-ID included.
#
#   unix_modes_test.sh WINE_RUN UTILITY HELPERS DEMO_DATA
set -euo pipefail
source "$(dirname "$0")/wine_support.sh"

for mode in 600 640 660 666 400 444 604 755 2644; do
  data_folder "mode$mode"
  chmod "$mode" "$scratch/mode$mode/QUORVANE.CHP"
  (cd "$scratch/mode$mode" && run_wine "$utility" > "$scratch/mode$mode.out" < /dev/null) ||
    fail "$mode: the upgrade failed: $(cat -v "$scratch/mode$mode.out")"
  check_upgraded "mode$mode"
  for file in QUORVANE.OLD QUORVANE.CHP; do
    [[ $(stat -c %a "$scratch/mode$mode/$file") == "$mode" ]] ||
      fail "$mode: $file has mode $(stat -c %a "$scratch/mode$mode/$file")"
  done
done
echo "the new file has the old file's mode: 600 640 660 666 400 444 604 755 2644"
