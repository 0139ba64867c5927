#!/usr/bin/env bash
# Started in a console window of its own (from Explorer), the utility says that the window
# closes when a key is pressed and waits for one; sharing the console with another program (a
# command prompt, a script) or with its output redirected, it never waits.
#
# In a terminal, wine gives a program a console of its own, which stands in for the window.
#
#   own_window_test.sh WINE_RUN UTILITY HELPERS DEMO_DATA
set -euo pipefail
source "$(dirname "$0")/wine_support.sh"
command -v script > /dev/null || skip "script(1) is not installed: a console needs a terminal"
prompt="Press any key to close this window."

# Alone in its console: it waits until a key comes.
data_folder alone
mkfifo "$scratch/alone.keys"
(cd "$scratch/alone" && script -qefc "$(printf '%q' "$wine_run") $(printf '%q' "$utility")" \
  "$scratch/alone.terminal" <> "$scratch/alone.keys" > /dev/null; echo $? > "$scratch/alone.status") &
wait_for_text "$scratch/alone.terminal" "$prompt" 30
sleep 1
[[ ! -s "$scratch/alone.status" ]] || fail "alone: ended without waiting for a key"
printf ' ' > "$scratch/alone.keys"
wait_for_text "$scratch/alone.status" 0 30
check_upgraded alone
echo "alone in its console: said \"$prompt\" and ended at a key"

# Sharing the console with the program that started it.
data_folder shared
in_console "$scratch/shared.end" "$wine_run" "$helpers/quorvane_launch.exe" \
  --in "$(windows_path "$scratch/shared")" --console-output --screen -- "$utility"
grep -q "exit 0x00000000" "$scratch/shared.end" || fail "shared: $(head -1 "$scratch/shared.end")"
grep -qF "File conversion complete..." "$scratch/shared.end" || fail "shared: no transcript on screen"
grep -qF "$prompt" "$scratch/shared.end" && fail "shared: asked for a key"
check_upgraded shared

# Alone in its console, with its output redirected.
data_folder redirected
(cd "$scratch/redirected" && in_console "$scratch/redirected.out" "$wine_run" "$utility")
success_transcript > "$scratch/redirected.expected"
cmp "$scratch/redirected.out" "$scratch/redirected.expected" || fail "redirected: asked for a key"
check_upgraded redirected
echo "sharing its console or redirected: never waited"
