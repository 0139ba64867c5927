#!/usr/bin/env bash
# A FOLDER reaches the utility as it was typed, in the locale LOCALE, whatever the code page:
# French, Russian, Japanese and an emoji, with the shipped .exe and with a copy whose manifest
# asks for no UTF-8 code page (as Windows before 10 version 1903 ignores it). A folder that an
# ANSI code page would best-fit the name into ("cafe" for "café") is left alone. Names longer
# than 1023 UTF-16 units upgrade too.
#
#   folder_names_test.sh WINE_RUN UTILITY HELPERS DEMO_DATA LOCALE
set -euo pipefail
source "$(dirname "$0")/wine_support.sh"
locale=${1:?usage: folder_names_test.sh WINE_RUN UTILITY HELPERS DEMO_DATA LOCALE}
wine_environment=(env LANG="$locale" LC_ALL="$locale")

# Runs EXE with the words of the lines that follow on its command line as Windows gives it,
# standard output to OUTPUT:  run_with_words EXE OUTPUT WORD...
run_with_words() {
  local exe=$1 output=$2
  shift 2
  printf '%s\n' "$@" > "$scratch/words"
  helper launch --more-arguments "$(windows_path "$scratch/words")" \
    --output "$(windows_path "$output")" -- "$exe" > "$scratch/launch.end" < /dev/null
  sed -n 's/^exit 0x//p' "$scratch/launch.end" | tr -d '\r'
}

# The copy: the manifest's element renamed, same length, so that Windows does not know it.
LC_ALL=C perl -pe 's/activeCodePage/activeCodePagX/g' "$utility" > "$scratch/no-code-page.exe"
cmp -s "$utility" "$scratch/no-code-page.exe" && fail "the manifest names no code page to take away"
grep -qa activeCodePage "$scratch/no-code-page.exe" && fail "the copy still names the code page"

names=("café" "Москва" "日本語" "Grüße 😀")
for exe in "$utility" "$scratch/no-code-page.exe"; do
  kind=shipped
  [[ $exe == "$utility" ]] || kind=no-code-page
  mkdir "$scratch/$kind"
  for name in "${names[@]}"; do
    folder=$kind/$name
    data_folder "$folder"
    # What a code page without these characters would make of the name.
    decoy=$kind/$(printf '%s' "$name" | iconv -f UTF-8 -t ASCII//TRANSLIT 2>/dev/null || echo "?")
    [[ $decoy == "$folder" || -e "$scratch/$decoy" ]] || data_folder "$decoy"

    status=$(run_with_words "$exe" "$scratch/check.out" --check "$(windows_path "$scratch/$folder")")
    [[ $status == 00000000 ]] || fail "$kind, $name: the check ended with $status: $(cat -v "$scratch/check.out")"
    lines "ready: QUORVANE.CHP would be upgraded to version 1.4." | cmp -s - "$scratch/check.out" ||
      fail "$kind, $name: $(cat -v "$scratch/check.out")"
    status=$(run_with_words "$exe" "$scratch/run.out" "$(windows_path "$scratch/$folder")")
    [[ $status == 00000000 ]] || fail "$kind, $name: the upgrade ended with $status: $(cat -v "$scratch/run.out")"
    success_transcript | cmp -s - "$scratch/run.out" || fail "$kind, $name: $(cat -v "$scratch/run.out")"
    check_upgraded "$folder"
    [[ $decoy == "$folder" ]] || check_unchanged "$decoy"
  done
  echo "$locale, $kind .exe: ${names[*]} upgraded as typed"
done

# Deeper than 1023 UTF-16 units, in nine steps of 121 characters (242 bytes in Linux's names).
deep=long
for step in {1..9}; do deep=$deep/$(printf "é%.0s" {1..120})$step; done
mkdir -p "$scratch/$(dirname "$deep")"
data_folder "$deep"
wide_units=$(windows_path "$scratch/$deep" | iconv -f UTF-8 -t UTF-16LE | wc -c)
((wide_units / 2 > 1023)) || fail "the deep folder is only $((wide_units / 2)) units long"
status=$(run_with_words "$utility" "$scratch/run.out" "$(windows_path "$scratch/$deep")")
[[ $status == 00000000 ]] || fail "the deep folder: ended with $status: $(cat -v "$scratch/run.out")"
success_transcript | cmp -s - "$scratch/run.out" || fail "the deep folder: $(cat -v "$scratch/run.out")"
check_upgraded "$deep"
echo "$locale: a folder of $((wide_units / 2)) UTF-16 units upgraded"
