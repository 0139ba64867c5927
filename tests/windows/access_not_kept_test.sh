#!/usr/bin/env bash
# A new data file that cannot be given the old one's DACL is taken back whole, and the folder
# is as before; where it cannot be removed either, the messages say what is in the folder, and
# doing what they say, with the Command Prompt's own commands, upgrades it.
#
# Wine keeps a file's DACL in its Linux permission bits, which the wine server and, under wine
# on Linux, the utility itself set; the test has their chmod of the new file refused (strace,
# with a fault at that call for that name only), and then its removal too. A DACL that Windows itself refuses to a user without
# the right, on a data file of another user, wine cannot show: it runs every program as one
# user.
#
#   access_not_kept_test.sh WINE_RUN UTILITY HELPERS DEMO_DATA
set -euo pipefail
source "$(dirname "$0")/wine_support.sh"
command -v strace > /dev/null || skip "strace is not installed"

# The wine server of the prefix, kept up for the test: it works in a folder named by the
# prefix's device and inode.
server_of_prefix() {
  local folder
  folder=$(printf 'server-%x-%x' $(stat -c '%d %i' "$wine_prefix"))
  for process in $(pgrep -x wineserver64; pgrep -x wineserver); do
    [[ $(readlink "/proc/$process/cwd") == */"$folder" ]] && echo "$process" && return
  done
  return 0
}
server=$(server_of_prefix)
if [[ -z $server ]]; then
  WINEPREFIX=$wine_prefix /usr/lib/wine/wineserver64 -p60
  server=$(server_of_prefix)
fi
[[ -n $server ]] || skip "no wine server of $wine_prefix to reach"

# Runs the utility in the folder $scratch/NAME while the server's calls FAULTS on its data
# file fail, the transcript in $scratch/NAME.out:  run_with_faults NAME FAULT...
run_with_faults() {
  local name=$1
  shift
  local injections=()
  for fault in "$@"; do injections+=(-e "inject=$fault"); done
  strace -p "$server" -P "$scratch/$name/QUORVANE.CHP" "${injections[@]}" -o /dev/null \
    2> "$scratch/$name.strace" &
  local tracer=$!
  wait_for_text "$scratch/$name.strace" "attached" 30
  local status=0
  # Under wine on Linux the utility sets the new file's permission bits itself, so the faults
  # reach its own calls too.
  (cd "$scratch/$name" && strace -f -qq -o /dev/null -P "$scratch/$name/QUORVANE.CHP" \
    "${injections[@]}" "$wine_run" "$utility" > "$scratch/$name.out" < /dev/null) || status=$?
  kill "$tracer"
  wait "$tracer" || true
  [[ $status -eq 1 ]] || fail "$name: ended with $status: $(cat -v "$scratch/$name.out")"
}

# A data file whose DACL differs from a new file's: everyone may change it.
dacl_folder() {
  data_folder "$1"
  helper set_dacl "$(windows_path "$scratch/$1/QUORVANE.CHP")" \
    "D:P(A;;FA;;;SY)(A;;FA;;;ME)(A;;FA;;;WD)" > /dev/null
  cp -p "$scratch/$1/QUORVANE.CHP" "$scratch/$1.original"
}
words=$(system_words 5)
failure_lines() {
  banner
  lines "Renaming QUORVANE.CHP to QUORVANE.OLD" "" "Could not create QUORVANE.CHP: error 5 ($words)."
}

# The DACL is refused: the new file goes again, and the data file is as it was.
dacl_folder refused
run_with_faults refused fchmod:error=EPERM
{
  failure_lines
  lines "QUORVANE.CHP is unchanged." "Program Aborted..."
} > "$scratch/refused.expected"
cmp "$scratch/refused.out" "$scratch/refused.expected" || fail "refused: $(cat -v "$scratch/refused.out")"
check_unchanged refused
[[ $(ls "$scratch/refused") == QUORVANE.CHP ]] || fail "refused: left $(ls "$scratch/refused")"
echo "a DACL that is refused: the new file is taken back, the data file unchanged"

# Nor can the new file be removed: the messages say so, and their advice works.
dacl_folder stuck
run_with_faults stuck fchmod:error=EPERM unlink:error=EACCES unlinkat:error=EACCES
{
  failure_lines
  lines "Could not remove the unfinished QUORVANE.CHP: error 5 ($words)." \
    "Your version 1.2 data is in QUORVANE.OLD; QUORVANE.CHP is an unfinished new file." \
    "Delete QUORVANE.CHP, rename QUORVANE.OLD to QUORVANE.CHP, then run the upgrade again." \
    "Program Aborted..."
} > "$scratch/stuck.expected"
cmp "$scratch/stuck.out" "$scratch/stuck.expected" || fail "stuck: $(cat -v "$scratch/stuck.out")"
cmp -s "$scratch/stuck/QUORVANE.OLD" "$scratch/stuck.original" || fail "stuck: QUORVANE.OLD differs"
[[ -f "$scratch/stuck/QUORVANE.CHP" && ! -s "$scratch/stuck/QUORVANE.CHP" ]] ||
  fail "stuck: QUORVANE.CHP is not the empty new file the messages name"

(cd "$scratch/stuck" && run_wine cmd /c "del /f QUORVANE.CHP && ren QUORVANE.OLD QUORVANE.CHP" < /dev/null > /dev/null) ||
  fail "stuck: the advice could not be followed"
(cd "$scratch/stuck" && run_wine "$utility" > "$scratch/stuck.again" < /dev/null) ||
  fail "stuck: the run after the advice: $(cat -v "$scratch/stuck.again")"
success_transcript | cmp -s - "$scratch/stuck.again" || fail "stuck: $(cat -v "$scratch/stuck.again")"
check_upgraded stuck
echo "nor removable: the messages say what is in the folder, and following them upgrades it"
