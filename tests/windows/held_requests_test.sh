#!/usr/bin/env bash
# A console control event that comes while the folder is half done (Ctrl-C, Ctrl-Break, the
# console window closed, a logoff, a shutdown) waits until the upgrade has completed or been
# undone, then ends the process with 0xC000013A, and every line the upgrade wrote meanwhile
# still reaches its output.
#
# The event is made to come inside that stretch: another program holds the data file so that
# it may be read but not renamed, and the utility, which waits for the rename to come free,
# gets the event then. That program then lets go at once (the upgrade completes) or never (the
# rename gives up and nothing is left changed).
#
#   held_requests_test.sh WINE_RUN UTILITY HELPERS DEMO_DATA
set -euo pipefail
source "$(dirname "$0")/wine_support.sh"

failed_rename_transcript() {
  banner
  lines "Renaming QUORVANE.CHP to QUORVANE.OLD" "" \
    "Could not rename QUORVANE.CHP to QUORVANE.OLD: error 32 ($(system_words 32))." \
    "QUORVANE.CHP is unchanged." "Program Aborted..."
}

# One run: event EVENT while the rename waits; the holder lets go at once when OUTCOME is
# "completes", and only after the utility has ended when it is "undone".
run_case() {
  local event=$1 outcome=$2 name=$1-$2
  data_folder "$name"
  local folder=$scratch/$name
  hold_data_file "$name" delete

  helper launch --in "$(windows_path "$folder")" --output "$(windows_path "$folder.out")" \
    -- "$utility" > "$folder.end" &
  local launcher=$!
  # The last line before the rename.
  wait_for_text "$folder.out" "Renaming QUORVANE.CHP to QUORVANE.OLD" 30
  sleep 0.2
  local process
  process=$(sed -nE 's/^process ([0-9]+).*/\1/p' "$folder.end")
  helper raise_console_event "$process" "$event" || fail "$name: the event was not raised"
  if [[ $outcome == completes ]]; then
    let_go "$name"
  fi
  local deadline=$((SECONDS + 30))
  while kill -0 "$launcher" 2> /dev/null; do
    ((SECONDS < deadline)) || fail "$name: the utility did not end within 30 s of the event"
    sleep 0.1
  done
  wait "$launcher"
  if [[ $outcome == undone ]]; then
    let_go "$name"
  fi

  grep -q "exit 0xC000013A" "$folder.end" || fail "$name: ended with $(tr -d '\r' < "$folder.end")"
  if [[ $outcome == completes ]]; then
    success_transcript > "$folder.expected"
    check_upgraded "$name"
  else
    failed_rename_transcript > "$folder.expected"
    check_unchanged "$name"
  fi
  cmp "$folder.out" "$folder.expected" || fail "$name: the transcript is not whole"
  echo "$name: ended with 0xC000013A after the upgrade $( [[ $outcome == completes ]] && echo completed || echo was undone), transcript whole"
}

for event in c break close logoff shutdown; do
  for outcome in completes undone; do
    run_case "$event" "$outcome"
  done
done
