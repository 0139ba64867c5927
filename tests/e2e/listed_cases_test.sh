#!/usr/bin/env bash
# The runner of listed cases: a list that names a case the program lacks fails before any case
# runs and says which; a list of present cases runs exactly those. Then each LIST given names
# only cases of E2E_PROGRAM, and selects exactly them, so that a renamed case fails here, in
# every build, and not only where wine runs the lists.
set -euo pipefail
runner=$1 unit_program=$2 e2e_program=$3
shift 3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# --gtest_list_tests prints each suite as "Suite." and its cases below it, indented.
cases_of() { awk '/^[^ ].*\.$/ { suite = $1; next } /^  / { print suite $1 }'; }
# Any two cases of the unit tests, and a name that none has.
read -r present other < <("$unit_program" --gtest_list_tests | cases_of | head -2 | paste -s -d' ')
[ -n "$present" ] && [ -n "$other" ] || fail "$unit_program lists fewer than two cases"
missing=${present}NoSuchCase
printf '# a comment\n%s\n\n%s\n' "$present" "$missing" > "$scratch/missing.txt"
if "$runner" "$unit_program" "$scratch/missing.txt" > "$scratch/out" 2> "$scratch/err"; then
  fail "a list with a missing case ran"
fi
grep -q -x -F "  $missing" "$scratch/err" || fail "the missing case is not named: $(cat "$scratch/err")"
! grep -q 'RUN' "$scratch/out" || fail "a case ran although the list names a missing one"

for bad in 'TextBuilder.*' "$present:$other" "-$present" "$present $other"; do
  printf '%s\n' "$bad" > "$scratch/bad.txt"
  if "$runner" "$unit_program" "$scratch/bad.txt" > /dev/null 2>&1; then fail "the list '$bad' was taken"; fi
done
printf '%s\n%s\n' "$present" "$present" > "$scratch/twice.txt"
if "$runner" "$unit_program" "$scratch/twice.txt" > /dev/null 2>&1; then fail "a name listed twice was taken"; fi
printf '# nothing\n\n' > "$scratch/empty.txt"
if "$runner" "$unit_program" "$scratch/empty.txt" > /dev/null 2>&1; then fail "an empty list was taken"; fi

printf '%s\n%s\n' "$present" "$other" > "$scratch/good.txt"
"$runner" "$unit_program" "$scratch/good.txt" > "$scratch/out" || fail "a list of present cases failed"
ran=$(sed -n 's/^\[       OK \] \([^ ]*\) .*/\1/p' "$scratch/out" | sort)
[ "$ran" = "$(sort "$scratch/good.txt")" ] || fail "ran: $ran"

names_of() { grep -v -e '^[[:space:]]*$' -e '^#' "$1" | sort; }
for list in "$@"; do
  listing=$("$runner" "$e2e_program" "$list" --gtest_list_tests) || fail "$list"
  selected=$(printf '%s\n' "$listing" | cases_of | sort)
  [ "$selected" = "$(names_of "$list")" ] || fail "$list selects: $selected"
done
echo "every list names and selects exactly its cases"
