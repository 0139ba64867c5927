#!/usr/bin/env bash
# What a Windows user gives the utility: the options in their Windows spelling ("/check",
# "/help", "/version", in any letter case) do what "--check", "--help" and "--version" do; and
# the data file itself as FOLDER (dropped onto the .exe in Explorer, which starts it with the
# file's full name) means the folder that holds it.
#
#   windows_options_test.sh WINE_RUN UTILITY HELPERS DEMO_DATA
set -euo pipefail
source "$(dirname "$0")/wine_support.sh"

# Runs the utility with WORDS, its standard output and error to NAME.out and NAME.err, and
# prints its status:  run NAME WORD...
run() {
  local name=$1
  shift
  local status=0
  run_wine "$utility" "$@" > "$scratch/$name.out" 2> "$scratch/$name.err" < /dev/null || status=$?
  echo "$status"
}

data_folder options
folder=$(windows_path "$scratch/options")
for pair in "--check /check" "--check /CHECK" "--help /Help" "--version /VERSION"; do
  read -r option windows <<< "$pair"
  [[ $(run option "$option" "$folder") == 0 ]] || fail "$option: $(cat -v "$scratch/option.err")"
  [[ $(run windows "$windows" "$folder") == 0 ]] || fail "$windows: $(cat -v "$scratch/windows.err")"
  [[ -s "$scratch/option.out" ]] || fail "$option said nothing"
  cmp "$scratch/option.out" "$scratch/windows.out" || fail "$windows is not $option: $(cat -v "$scratch/windows.out")"
  check_unchanged options
done
echo "/check, /help, /version in any letter case are --check, --help, --version"

# Dropped onto the .exe: the data file's full name, in whatever letter case it has.
data_folder dropped
mv "$scratch/dropped/QUORVANE.CHP" "$scratch/dropped/Quorvane.chp"
[[ $(run dropped "$(windows_path "$scratch/dropped/Quorvane.chp")") == 0 ]] ||
  fail "the dropped data file: $(cat -v "$scratch/dropped.err")"
success_transcript | cmp -s - "$scratch/dropped.out" || fail "the dropped data file: $(cat -v "$scratch/dropped.out")"
cmp -s "$scratch/dropped/QUORVANE.OLD" "$scratch/dropped.original" || fail "dropped: QUORVANE.OLD differs"
[[ $(stat -c %s "$scratch/dropped/QUORVANE.CHP") -eq 1382 ]] || fail "dropped: no new QUORVANE.CHP"

# Any other file is still no folder, and nothing changes.
data_folder other
echo text > "$scratch/other/notes.txt"
[[ $(run other "$(windows_path "$scratch/other/notes.txt")") == 2 ]] ||
  fail "another file as FOLDER: $(cat -v "$scratch/other.out")"
grep -qF "cannot enter folder" "$scratch/other.err" || fail "another file as FOLDER: $(cat -v "$scratch/other.err")"
check_unchanged other
echo "the data file as FOLDER upgrades its folder; another file is refused"

# A device's name is no folder, wherever it stands: Windows would take it for the device.
for device in NUL COM1 'C:\x\NUL' "$(windows_path "$scratch/other")\\nul"; do
  [[ $(run device "$device") == 2 ]] || fail "$device as FOLDER: $(cat -v "$scratch/device.out" "$scratch/device.err")"
  grep -qF "cannot enter folder" "$scratch/device.err" || fail "$device as FOLDER: $(cat -v "$scratch/device.err")"
  [[ ! -s "$scratch/device.out" ]] || fail "$device as FOLDER said: $(cat -v "$scratch/device.out")"
done
check_unchanged other
echo "NUL, COM1, C:\\x\\NUL and a folder's nul as FOLDER are command-line errors"

# A folder is handed to Windows as the UTF-16 units it came as, a surrogate that is not one of a
# pair included (NTFS takes such names): never as another folder, such as the one whose name
# has U+FFFD in its place. Wine cannot make such a folder, so there the one named is not found.
data_folder $'lone\uFFFD'
helper launch --in "$(windows_path "$scratch")" --escaped -- "$utility" 'lone\uD800' \
  < /dev/null > "$scratch/lone.end" 2> /dev/null
grep -q "exit 0x00000002" "$scratch/lone.end" || fail "a lone surrogate's folder: $(tr -d '\r' < "$scratch/lone.end")"
check_unchanged $'lone\uFFFD'
echo "a folder named with a lone surrogate is that folder, not the one with U+FFFD"

# A renamed copy names itself as renamed, in its usage and its errors: what its user types.
cp "$utility" "$scratch/qvu.exe"
status=0
run_wine "$scratch/qvu.exe" --help > "$scratch/renamed.out" < /dev/null || status=$?
[[ $status -eq 0 ]] || fail "the renamed copy's --help ended with $status"
head -2 "$scratch/renamed.out" | cmp -s - <(lines "Usage: qvu [--check] [--log FILE] [FOLDER...]" "       qvu --help | --version") ||
  fail "the renamed copy's usage: $(cat -v "$scratch/renamed.out")"
status=0
run_wine "$scratch/qvu.exe" --bogus > /dev/null 2> "$scratch/renamed.err" < /dev/null || status=$?
[[ $status -eq 2 ]] || fail "the renamed copy's --bogus ended with $status"
lines "qvu: unknown option '--bogus'" "Try 'qvu --help'." | cmp -s - "$scratch/renamed.err" ||
  fail "the renamed copy's error: $(cat -v "$scratch/renamed.err")"
[[ $(run usage --help) == 0 ]] && head -1 "$scratch/usage.out" | cmp -s - <(lines "Usage: quorvane-upgrade [--check] [--log FILE] [FOLDER...]") ||
  fail "the usage of quorvane-upgrade.exe: $(cat -v "$scratch/usage.out")"
echo "a renamed copy names itself as renamed; quorvane-upgrade.exe as quorvane-upgrade"
