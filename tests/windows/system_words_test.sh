#!/usr/bin/env bash
# The system's words in a failure line, in the locale LOCALE, come out as each reader expects
# them: a pipe without a console gets the ANSI code page, a file written from a console gets
# the console's output code page, and the console itself shows the very characters. The
# utility's own lines stay ASCII in all three. The expected bytes are made by iconv from the
# wide text the system gives.
#
#   system_words_test.sh WINE_RUN UTILITY HELPERS DEMO_DATA LOCALE
set -euo pipefail
source "$(dirname "$0")/wine_support.sh"
locale=${1:?usage: system_words_test.sh WINE_RUN UTILITY HELPERS DEMO_DATA LOCALE}
wine_environment=(env LANG="$locale" LC_ALL="$locale")

# A folder in the way of the backup: the rename fails with "file exists", and the utility puts
# the system's words for that into its line.
folder_in_the_way() {
  data_folder "$1"
  mkdir "$scratch/$1/QUORVANE.OLD"
}

# The data file and the folder in the way as they were.
check_left_alone() {
  cmp -s "$scratch/$1/QUORVANE.CHP" "$scratch/$1.original" || fail "$1: QUORVANE.CHP changed"
  [[ -d "$scratch/$1/QUORVANE.OLD" && -z "$(ls -A "$scratch/$1/QUORVANE.OLD")" ]] ||
    fail "$1: the folder QUORVANE.OLD changed"
}

# The whole transcript of that failure, in UTF-8.
failure_transcript() {
  banner
  lines "Renaming QUORVANE.CHP to QUORVANE.OLD" "" \
    "Could not rename QUORVANE.CHP to QUORVANE.OLD: error 5 ($words)." \
    "QUORVANE.CHP is unchanged." "Program Aborted..."
}

words=$(system_words 183)
[[ -n "$words" ]] || fail "the system has no words for error 183 in $locale"
read -r ansi console < <(helper system_words_probe code-pages | tr -d '\r' |
  sed -E 's/ansi=([0-9]+) console=([0-9]+)/\1 \2/')
echo "$locale: ANSI code page $ansi, console $console without a terminal; words: $words"
[[ $console -eq 0 ]] || fail "wine gave a console to a program whose output is a pipe"

# A pipe, and no console at all.
folder_in_the_way piped
(cd "$scratch/piped" && run_wine "$utility" > "$scratch/piped.out") || true
failure_transcript | iconv -f UTF-8 -t "CP$ansi" > "$scratch/piped.expected"
cmp "$scratch/piped.out" "$scratch/piped.expected" ||
  fail "piped output is not the transcript in code page $ansi"
check_left_alone piped

in_console "$scratch/console.pages" "$wine_run" "$helpers/quorvane_system_words_probe.exe" code-pages
console=$(tr -d '\r' < "$scratch/console.pages" | sed -E 's/.*console=([0-9]+).*/\1/')
[[ $console -ne 0 ]] || fail "wine gave no console to a program in a terminal"
echo "$locale: console output code page $console in a terminal"

# A file written from a console: the console's code page.
folder_in_the_way redirected
in_console /dev/null "$wine_run" "$helpers/quorvane_launch.exe" \
  --in "$(windows_path "$scratch/redirected")" --output "$(windows_path "$scratch/redirected.out")" \
  -- "$utility"
failure_transcript | iconv -f UTF-8 -t "CP$console" > "$scratch/redirected.expected"
cmp "$scratch/redirected.out" "$scratch/redirected.expected" ||
  fail "output redirected from a console is not the transcript in code page $console"
check_left_alone redirected

# The console itself: it holds the characters, whatever its code page.
folder_in_the_way shown
in_console "$scratch/shown.screen" "$wine_run" "$helpers/quorvane_launch.exe" \
  --in "$(windows_path "$scratch/shown")" --console-output --screen -- "$utility"
failure_transcript | tr -d '\r' | while IFS= read -r line; do
  [[ -z "$line" ]] || grep -qF -- "$line" "$scratch/shown.screen" ||
    fail "the console does not show: $line"
done
echo "the words reach a pipe in code page $ansi, a redirected file in $console, the console whole"
