#!/usr/bin/env bash
# The manual page as a reader meets it: rendered at any width from 40 to 120 columns, no file
# name, option or program name is hyphenated or broken across lines; and it says what the
# README says: every exit status in the README's table has its entry in EXIT STATUS, and every
# message in the README's table of messages (up to its first placeholder) is in the page.
set -euo pipefail
usage="usage: manual_page_test.sh MANUAL_PAGE README"
page=${1:?$usage}
readme=${2:?$usage}

fail() { echo "FAIL: $*"; exit 1; }
# Without the heading and footing lines, which are cut short, not filled, at a small width.
render() { MANWIDTH=$1 LC_ALL=C.UTF-8 man -l "$page" 2>/dev/null | col -bx | sed "1d;\$d"; }
count() { grep -oF -- "$1" <<<"$2" | wc -l; }

names=(QUORVANE.CHP QUORVANE.OLD quorvane.chp quorvane.old quorvane-upgrade --check --help
       --version --check=yes /dev/full /usr/share/doc/quorvane-upgrade/copyright)
wide=$(render 400)
for name in "${names[@]}"; do
  (($(count "$name" "$wide") > 0)) || fail "the page never names $name"
done
for width in $(seq 40 1 120); do
  text=$(render "$width")
  ! grep -q $'\u2010''$' <<<"$text" || fail "at $width columns a word is hyphenated: $(grep $'\u2010''$' <<<"$text")"
  for name in "${names[@]}"; do
    [[ $(count "$name" "$text") -eq $(count "$name" "$wide") ]] ||
      fail "at $width columns $name is broken across lines"
  done
done
echo "no name or option hyphenated or broken at 40 to 120 columns"

# The page's text in one line, spaces squeezed, for phrases that the filling may have broken.
flat=$(tr -s ' \t\n' ' ' <<<"$wide")

statuses=$(awk '/^### Exit status/ { table = 1; next } table && /^#/ { exit }
  table && /^\| [0-9]+ \|/ { print $2 }' "$readme")
[[ -n "$statuses" ]] || fail "no exit statuses found in $readme"
page_statuses=$(awk '/^\.SH "EXIT STATUS"/ { section = 1; next } section && /^\.SH/ { exit }
  section && previous == ".TP" && /^\.B [0-9]+$/ { print $2 } { previous = $0 }' "$page")
for status in $statuses; do
  grep -qx "$status" <<<"$page_statuses" || fail "exit status $status of the README is not in EXIT STATUS"
done
echo "exit statuses of the README in the page: $(tr '\n' ' ' <<<"$statuses")"

messages=$(awk '/^### Messages$/ { table = 1; next } table && /^#/ { exit }
  table && /^\| `/ { split($0, columns, " \\| "); print columns[1] }' "$readme" |
  grep -oE '`[^`]+`' | tr -d '`' | grep -v '^\.\.\.' | sed -E 's/ (\.\.\.|N,).*$//')
[[ -n "$messages" ]] || fail "no messages found in $readme"
while IFS= read -r message; do
  [[ $flat == *"$message"* ]] || fail "the README's message \"$message\" is not in the page"
done <<<"$messages"
echo "the page lists the $(wc -l <<<"$messages") messages of the README's table"
