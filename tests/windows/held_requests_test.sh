#!/usr/bin/env bash
# A console control event that comes while the folder is half done (Ctrl-C, Ctrl-Break, the
# console window closed, a logoff, a shutdown) waits until the upgrade has completed or been
# undone, then ends the process with 0xC000013A, and every line the upgrade wrote meanwhile
# still reaches its output.
#
# The event is made to come inside that stretch: the utility's own call that gives the new file
# the old one's Linux permission bits under wine on Linux, right after the rename, is held up for
# a few seconds (strace delays it), and the utility gets the event then. The call then goes through (the upgrade completes) or fails (the new file is taken
# back, the rename undone, and nothing is left changed).
#
#   held_requests_test.sh WINE_RUN UTILITY HELPERS DEMO_DATA
set -euo pipefail
source "$(dirname "$0")/wine_support.sh"
command -v strace > /dev/null || skip "strace is not installed"

undone_transcript() {
  banner
  lines "Renaming QUORVANE.CHP to QUORVANE.OLD" "" \
    "Could not create QUORVANE.CHP: error 5 ($(system_words 5))." \
    "QUORVANE.CHP is unchanged." "Program Aborted..."
}

# One run: event EVENT while the new file's bits are being set; that call goes through when
# OUTCOME is "completes", and fails when it is "undone".
run_case() {
  local event=$1 outcome=$2 name=$1-$2
  data_folder "$name"
  local folder=$scratch/$name
  # Bits that a new file does not have already, so that the utility sets them.
  chmod 600 "$folder/QUORVANE.CHP"
  local held=fchmod:delay_enter=3s
  [[ $outcome == completes ]] || held=fchmod:error=EPERM:delay_enter=3s
  strace -f -qq -o /dev/null -P "$folder/QUORVANE.CHP" -e inject="$held" "$wine_run" \
    "$helpers/quorvane_launch.exe" --in "$(windows_path "$folder")" \
    --output "$(windows_path "$folder.out")" -- "$utility" > "$folder.end" < /dev/null &
  local launcher=$!
  # The last line before the rename.
  wait_for_text "$folder.out" "Renaming QUORVANE.CHP to QUORVANE.OLD" 30
  wait_for_text "$folder.end" "process " 30
  local process
  process=$(sed -nE 's/^process ([0-9]+).*/\1/p' "$folder.end")
  helper raise_console_event "$process" "$event" || fail "$name: the event was not raised"
  local deadline=$((SECONDS + 30))
  while kill -0 "$launcher" 2> /dev/null; do
    ((SECONDS < deadline)) || fail "$name: the utility did not end within 30 s of the event"
    sleep 0.1
  done
  wait "$launcher"

  grep -q "exit 0xC000013A" "$folder.end" || fail "$name: ended with $(tr -d '\r' < "$folder.end")"
  if [[ $outcome == completes ]]; then
    success_transcript > "$folder.expected"
    check_upgraded "$name"
  else
    undone_transcript > "$folder.expected"
    check_unchanged "$name"
  fi
  cmp "$folder.out" "$folder.expected" || fail "$name: the transcript is not whole: $(cat -v "$folder.out")"
  echo "$name: ended with 0xC000013A after the upgrade $( [[ $outcome == completes ]] && echo completed || echo was undone), transcript whole"
}

for event in c break close logoff shutdown; do
  for outcome in completes undone; do
    run_case "$event" "$outcome"
  done
done
