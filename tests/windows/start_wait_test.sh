#!/usr/bin/env bash
# `start /wait` in a batch file gives the program a console window of its own, as a double click
# in Explorer does (a scheduled task that runs only while its user is logged on does the same).
# There --check, --help and --version never wait for a key: the batch file goes on by itself,
# with their statuses in ERRORLEVEL. An upgrade waits there for a key, as README.txt says; the
# ways it gives to keep a batch file from waiting go on by themselves too.
#
# Wine shows a console window of a program's own on an X display (Xvfb here).
#
#   start_wait_test.sh WINE_RUN UTILITY HELPERS DEMO_DATA
set -euo pipefail
source "$(dirname "$0")/wine_support.sh"
command -v Xvfb > /dev/null || skip "Xvfb is not installed: a console window needs a display"

Xvfb -displayfd 3 -nolisten tcp 3> "$scratch/display" 2> /dev/null &
display_server=$!
trap 'kill "$display_server" 2>/dev/null; chmod -R u+rwx "$scratch"; rm -rf "$scratch"' EXIT
deadline=$((SECONDS + 30))
until [[ -s "$scratch/display" ]]; do
  ((SECONDS < deadline)) || fail "Xvfb gave no display"
  sleep 0.05
done
export DISPLAY=:$(head -1 "$scratch/display")

data_folder ready
data_folder upgraded
(cd "$scratch/upgraded" && run_wine "$utility" > /dev/null < /dev/null) || fail "could not upgrade"
data_folder started
# A copy of the test's own, so that a batch file and runs left waiting are known as this test's
# and ended.
cp "$utility" "$scratch/quorvane-upgrade.exe"
exe=$(windows_path "$scratch/quorvane-upgrade.exe")
end_left_over() {
  local process
  for process in /proc/[0-9]*; do
    { tr '\0' ' ' < "$process/cmdline"; } 2>/dev/null | grep -qF -e "$(windows_path "$scratch")" &&
      kill "${process#/proc/}" 2>/dev/null
  done
  return 0
}
statuses=$(windows_path "$scratch/statuses.txt")
# Each command, then the status it left, one line each.
commands=(
  "start \"\" /wait \"$exe\" --check \"$(windows_path "$scratch/ready")\""
  "start \"\" /wait \"$exe\" --check \"$(windows_path "$scratch/upgraded")\""
  "start \"\" /wait \"$exe\" --help"
  "start \"\" /wait \"$exe\" --version"
  "start \"\" /wait \"$exe\" /check \"$(windows_path "$scratch/ready")\""
  "start \"\" /wait /b \"$exe\" \"$(windows_path "$scratch/started")\""
)
{
  echo "@echo off"
  for command in "${commands[@]}"; do
    echo "$command"
    echo "echo status %ERRORLEVEL% >> \"$statuses\""
  done
} | sed 's/$/\r/' > "$scratch/run.bat"

(run_wine cmd /c "$(windows_path "$scratch/run.bat")" < /dev/null > /dev/null 2>&1; echo $? > "$scratch/ended") &
batch=$!
deadline=$((SECONDS + 120))
while [[ ! -s "$scratch/ended" ]]; do
  if ((SECONDS >= deadline)); then
    end_left_over
    wait "$batch" || true
    fail "the batch file never ended: it got through $(cat "$scratch/statuses.txt" 2>/dev/null | wc -l) of ${#commands[@]} commands"
  fi
  sleep 0.2
done
printf 'status %s \r\n' 0 3 0 0 0 0 | cmp -s - "$scratch/statuses.txt" ||
  fail "the statuses were $(tr '\r\n' '  ' < "$scratch/statuses.txt")"
check_unchanged ready
check_upgraded started
echo "start /wait: --check, --help, --version and /check ended by themselves; so did the upgrade with start /b"
