#!/usr/bin/env bash
# Another program that has the data file open and shares it with no one (Quorvane itself, or a
# virus scanner that looks at it for a moment), or that holds it for deleting and does not let
# it be renamed: the upgrade waits a moment for it. Let go while the utility waits, the file
# converts; held on, it is reported as in use, by --check too, and left alone.
#
#   file_in_use_test.sh WINE_RUN UTILITY HELPERS DEMO_DATA
set -euo pipefail
source "$(dirname "$0")/wine_support.sh"

# Let go while the utility waits for the file.
data_folder brief
hold_data_file brief
(cd "$scratch/brief" && run_wine "$utility" > "$scratch/brief.out"; echo $? > "$scratch/brief.status") &
wait_for_text "$scratch/brief.out" "Quorvane v1.2 to 1.4 update utility." 30
sleep 0.5
grep -q Renaming "$scratch/brief.out" && fail "brief: the utility did not wait for the held file"
let_go brief
wait
success_transcript > "$scratch/brief.expected"
cmp "$scratch/brief.out" "$scratch/brief.expected" || fail "brief: not the transcript of an upgrade"
[[ $(cat "$scratch/brief.status") -eq 0 ]] || fail "brief: exit status $(cat "$scratch/brief.status")"
check_upgraded brief
echo "brief: waited while the file was held, then converted it"

# Held until the utility has ended: for reading, sharing nothing, and for deleting, sharing
# reading only (the file may then be read, but not renamed). --check says so as the upgrade does.
for mode in read delete; do
  name=held-$mode
  data_folder "$name"
  hold_data_file "$name" "${mode/read/}"
  check_status=0
  (cd "$scratch/$name" && run_wine "$utility" --check > "$scratch/$name.check") || check_status=$?
  start=$SECONDS
  status=0
  (cd "$scratch/$name" && run_wine "$utility" > "$scratch/$name.out") || status=$?
  waited=$((SECONDS - start))
  let_go "$name"
  [[ $check_status -eq 1 ]] || fail "$name: --check ended with $check_status: $(cat -v "$scratch/$name.check")"
  lines "not ready: in-use: QUORVANE.CHP is in use by another program." | cmp -s - "$scratch/$name.check" ||
    fail "$name: --check said $(cat -v "$scratch/$name.check")"
  {
    banner
    lines "QUORVANE.CHP is in use by another program." "Close Quorvane and try again." \
      "Program Aborted..."
  } > "$scratch/held.expected"
  cmp "$scratch/$name.out" "$scratch/held.expected" ||
    fail "$name: not the transcript of a file in use: $(cat -v "$scratch/$name.out")"
  [[ $status -eq 1 ]] || fail "$name: exit status $status"
  ((waited >= 2)) || fail "$name: gave up after $waited s, without waiting for the file"
  check_unchanged "$name"
  echo "$name: --check and the upgrade report it as in use (after $waited s), and leave it alone"
done
