#!/usr/bin/env bash
# A folder whose entries cannot be listed is reported, never taken for a folder without a data
# file, and nothing in it changes.
#
# Wine lists a folder with the permissions of the Linux process. Root lists any folder, so the
# utility runs as root without the capabilities that override permissions, in a folder that
# may be read but not searched (wine then cannot look at a single entry and fails the
# listing), and in one that may be searched but not read (wine then lists nothing, while the
# data file opens by its name, as on a share that lets a user open what it does not list).
#
#   unlistable_folder_test.sh WINE_RUN UTILITY HELPERS DEMO_DATA
set -euo pipefail
source "$(dirname "$0")/wine_support.sh"
[[ $(id -u) -eq 0 ]] || skip "dropping root's permission overrides needs root"
command -v setpriv > /dev/null || skip "setpriv(1) is not installed"

words=$(system_words 5)
for mode in 0611 0311; do
  data_folder "closed$mode"
  chmod "$mode" "$scratch/closed$mode"
  status=0
  setpriv --bounding-set=-dac_override,-dac_read_search "$wine_run" "$helpers/quorvane_launch.exe" \
    --in "$(windows_path "$scratch/closed$mode")" --output "$(windows_path "$scratch/closed$mode.out")" \
    -- "$utility" > "$scratch/closed$mode.end" || status=$?
  chmod 0755 "$scratch/closed$mode"
  [[ $status -eq 0 ]] || fail "$mode: the launcher failed with $status"
  {
    banner
    lines "Could not look for QUORVANE.CHP in this folder: error 5 ($words)." "Program Aborted..."
  } > "$scratch/closed.expected"
  cmp "$scratch/closed$mode.out" "$scratch/closed.expected" ||
    fail "$mode: not the transcript of a folder that cannot be listed: $(cat -v "$scratch/closed$mode.out")"
  grep -q "exit 0x00000001" "$scratch/closed$mode.end" ||
    fail "$mode: ended with $(tr -d '\r' < "$scratch/closed$mode.end")"
  check_unchanged "closed$mode"
  echo "a folder of mode $mode that cannot be listed is reported with error 5 ($words), and left alone"

  # The current folder of the Command Prompt, without FOLDER.
  chmod "$mode" "$scratch/closed$mode"
  status=0
  setpriv --bounding-set=-dac_override,-dac_read_search "$wine_run" cmd /c \
    "cd /d $(windows_path "$scratch/closed$mode") && $(windows_path "$utility")" \
    > "$scratch/closed$mode.out" < /dev/null || status=$?
  chmod 0755 "$scratch/closed$mode"
  cmp "$scratch/closed$mode.out" "$scratch/closed.expected" ||
    fail "$mode, as the current folder: $(cat -v "$scratch/closed$mode.out")"
  [[ $status -eq 1 ]] || fail "$mode, as the current folder: ended with $status"
  check_unchanged "closed$mode"
  echo "and so is the Command Prompt's current folder of mode $mode, without FOLDER"
done
# Started from a Linux shell in such a folder, wine cannot make it the program's current folder
# and starts the program in C:\ instead, before any of its code runs: no program can tell.
# Windows always starts a program in the folder its parent hands it, as the runs above show.
