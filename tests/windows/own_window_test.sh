#!/usr/bin/env bash
# Started in a console window of its own that a person sees (from Explorer), the utility says
# that the window closes when a key is pressed and waits for one, holding nothing of the folder
# meanwhile: another run of the folder, and a check, through another path, end by themselves.
# Where nobody could answer (a console without a window, as services and schedulers start
# programs, or one whose window is hidden), sharing the console with another program (a
# command prompt, a script) or with its output redirected, it never waits.
#
# Wine shows a console window of a program's own on an X display (Xvfb here); in a terminal it
# gives the program a console whose window is hidden.
#
#   own_window_test.sh WINE_RUN UTILITY HELPERS DEMO_DATA
set -euo pipefail
source "$(dirname "$0")/wine_support.sh"
command -v script > /dev/null || skip "script(1) is not installed: a console needs a terminal"
command -v Xvfb > /dev/null || skip "Xvfb is not installed: a console window needs a display"
prompt="Press any key to close this window."

# A display of the test's own, on a number the X server picks.
Xvfb -displayfd 3 -nolisten tcp 3> "$scratch/display" 2> /dev/null &
display_server=$!
trap 'kill "$display_server" 2>/dev/null; chmod -R u+rwx "$scratch"; rm -rf "$scratch"' EXIT
deadline=$((SECONDS + 30))
until [[ -s "$scratch/display" ]]; do
  ((SECONDS < deadline)) || fail "Xvfb gave no display"
  sleep 0.05
done
export DISPLAY=:$(head -1 "$scratch/display")

# Ends by itself within SECONDS, with its status in STATUS:  ends_by_itself SECONDS STATUS COMMAND...
ends_by_itself() {
  local seconds=$1 status_file=$2
  shift 2
  ("$@"; echo $? > "$status_file") &
  local started=$!
  local deadline=$((SECONDS + seconds))
  while [[ ! -s "$status_file" ]]; do
    ((SECONDS < deadline)) || { kill "$started" 2>/dev/null; fail "$* did not end within $seconds s"; }
    sleep 0.1
  done
  wait "$started"
}

# A window of its own: it waits at the prompt, and holds nothing there.
data_folder alone
ln -s "$scratch/alone" "$scratch/another-path"
helper launch --in "$(windows_path "$scratch/alone")" --new-console -- "$utility" \
  > "$scratch/alone.end" < /dev/null &
launcher=$!
wait_for_text "$scratch/alone.end" "process " 30
process=$(sed -n 's/^process \([0-9]*\).*/\1/p' "$scratch/alone.end")
deadline=$((SECONDS + 30))
until helper other_console "$process" screen 2> /dev/null | grep -qF "$prompt"; do
  ((SECONDS < deadline)) || fail "alone: the window never said \"$prompt\""
  sleep 0.2
done
check_upgraded alone

ends_by_itself 30 "$scratch/again.status" helper launch --in "$(windows_path "$scratch/another-path")" \
  --output "$(windows_path "$scratch/again.out")" -- "$utility" > "$scratch/again.end"
grep -q "exit 0x00000000" "$scratch/again.end" || fail "the second run: $(head -2 "$scratch/again.end")"
{
  banner
  lines "QUORVANE.OLD already exists." "" "Remove or Rename file and try again..." "Program Aborting..."
} > "$scratch/again.expected"
cmp "$scratch/again.out" "$scratch/again.expected" || fail "the second run: $(cat -v "$scratch/again.out")"

ends_by_itself 30 "$scratch/check.status" run_wine "$utility" --check \
  "$(windows_path "$scratch/another-path")" > "$scratch/check.out" < /dev/null || true
grep -qE "^(not ready|done): " "$scratch/check.out" || fail "the check: $(cat -v "$scratch/check.out")"
check_upgraded alone
echo "a window of its own at \"$prompt\": a second run and a check through another path ended by themselves"

grep -q "^exit " "$scratch/alone.end" && fail "alone: ended without waiting for a key"
helper other_console "$process" key
wait_for_text "$scratch/alone.end" "exit 0x00000000" 30
wait "$launcher"
echo "and it ended at a key"

# A console without a window: nobody could press a key.
data_folder unseen
ends_by_itself 60 "$scratch/unseen.status" helper launch --in "$(windows_path "$scratch/unseen")" \
  --no-window -- "$utility" > "$scratch/unseen.end" < /dev/null
grep -q "exit 0x00000000" "$scratch/unseen.end" || fail "unseen: $(head -2 "$scratch/unseen.end")"
check_upgraded unseen

# A console whose window is hidden, alone in it.
data_folder hidden
ends_by_itself 60 "$scratch/hidden.status" \
  bash -c 'cd "$1" && script -qec "$(printf "%q " "$2" "$3")" /dev/null < /dev/null > /dev/null' \
  hidden "$scratch/hidden" "$wine_run" "$utility"
check_upgraded hidden
echo "without a window or with a hidden one: never waited"

# Sharing the console with the program that started it.
data_folder shared
in_console "$scratch/shared.end" "$wine_run" "$helpers/quorvane_launch.exe" \
  --in "$(windows_path "$scratch/shared")" --console-output --screen -- "$utility"
grep -q "exit 0x00000000" "$scratch/shared.end" || fail "shared: $(head -1 "$scratch/shared.end")"
grep -qF "File conversion complete..." "$scratch/shared.end" || fail "shared: no transcript on screen"
grep -qF "$prompt" "$scratch/shared.end" && fail "shared: asked for a key"
check_upgraded shared

# Alone in a window of its own, with its output redirected.
data_folder redirected
ends_by_itself 60 "$scratch/redirected.status" helper launch \
  --in "$(windows_path "$scratch/redirected")" --new-console \
  --output "$(windows_path "$scratch/redirected.out")" -- "$utility" > "$scratch/redirected.end" < /dev/null
success_transcript > "$scratch/redirected.expected"
cmp "$scratch/redirected.out" "$scratch/redirected.expected" || fail "redirected: $(cat -v "$scratch/redirected.out")"
check_upgraded redirected
echo "sharing its console or redirected: never waited"
