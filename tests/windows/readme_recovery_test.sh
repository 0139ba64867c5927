#!/usr/bin/env bash
# The recovery that README.txt gives for each line of --check, run command by command in the
# Command Prompt, as a Windows user would type it, over the folders an interrupted upgrade (or
# something else) leaves: no data file beside the backup, an unfinished new file of 0 and of 700
# bytes, a stale backup beside a version 1.2 data file, and a backup beside a version 1.4 file
# that Quorvane has changed since. Every line that --check says has its commands, and after them
# every file the user meant to keep is still in the folder, byte for byte; where the data was
# never lost, the upgrade has gone through (--check says "done: ").
#
#   readme_recovery_test.sh WINE_RUN UTILITY HELPERS DEMO_DATA README
set -euo pipefail
source "$(dirname "$0")/wine_support.sh"
readme=${1:?usage: $0 WINE_RUN UTILITY HELPERS DEMO_DATA README}

# The section "After an interrupted upgrade": each case as 'case<TAB>START OF THE LINE', each of
# its commands (indented by eight spaces) as 'command<TAB>COMMAND'.
awk '
  { line[NR] = $0 }
  END {
    for (i = 1; i <= NR && line[i] != "After an interrupted upgrade"; ++i) {}
    for (i += 2; i <= NR && line[i + 1] !~ /^-+$/; ++i) {
      if (line[i] ~ /^"(not ready|done): .* \.\.\."$/) {
        text = substr(line[i], 2, length(line[i]) - 6)
        print "case\t" text
      } else if (line[i] ~ /^        [^ ]/) {
        print "command\t" substr(line[i], 9)
      }
    }
  }' "$readme" > "$scratch/recipes"
grep -q '^case' "$scratch/recipes" || fail "$readme gives no recovery for any line of --check"

# The commands README.txt gives for the line LINE, one a line.
commands_for() {
  awk -F '\t' -v line="$1" '
    $1 == "case" { taken = index(line, $2) == 1 && !found; if (taken) found = 1; next }
    taken { print $2 }
    END { exit !found }' "$scratch/recipes"
}

# The conversion that an upgrade of the sample writes today.
data_folder conversion
(cd "$scratch/conversion" && run_wine "$utility" > /dev/null < /dev/null) || fail "the sample does not upgrade"
cp "$scratch/conversion/QUORVANE.CHP" "$scratch/converted"
cp "$scratch/conversion.original" "$scratch/version-1.2"
# Another version 1.2 record, of another installation.
other_record() { sed 's/Ada Quorvane/Bob Quorvane/' "$scratch/version-1.2"; }

# Makes the folder $scratch/NAME as STATE leaves it, and lists in $scratch/NAME.keep the files
# (copies outside it) whose bytes the user means to keep.
make_state() {
  local name=$1 state=$2 folder=$scratch/$1
  mkdir "$folder"
  cp "$utility" "$folder/quorvane-upgrade.exe"
  cp "$scratch/version-1.2" "$folder/QUORVANE.OLD"
  case $state in
    no-data-file) ;;
    empty-new-file) : > "$folder/QUORVANE.CHP" ;;
    unfinished-new-file) head -c 700 "$scratch/converted" > "$folder/QUORVANE.CHP" ;;
    stale-backup) other_record > "$folder/QUORVANE.OLD"; cp "$scratch/version-1.2" "$folder/QUORVANE.CHP" ;;
    changed-since)
      { head -c 500 "$scratch/converted"; printf 'changed'; tail -c +508 "$scratch/converted"; } > "$folder/QUORVANE.CHP" ;;
  esac
  mkdir "$folder.keep"
  cp "$folder/QUORVANE.OLD" "$folder.keep/backup"
  [[ $state == stale-backup || $state == changed-since ]] && cp "$folder/QUORVANE.CHP" "$folder.keep/data"
  return 0
}

# Whether the folder $scratch/NAME holds a file with the bytes of FILE.
holds() {
  local kept
  for kept in "$scratch/$1"/*; do cmp -s "$kept" "$2" && return 0; done
  return 1
}

# The first line that --check says in the folder $scratch/NAME, whatever its status.
check_line() {
  { (cd "$scratch/$1" && run_wine quorvane-upgrade.exe --check < /dev/null) || true; } |
    head -1 | tr -d '\r'
}

for state in no-data-file empty-new-file unfinished-new-file stale-backup changed-since; do
  make_state "$state" "$state"
  line=$(check_line "$state")
  recipe=$(commands_for "$line") || fail "$state: README.txt gives no recovery for \"$line\""
  while IFS= read -r command; do
    [[ -n $command ]] || continue
    (cd "$scratch/$state" && run_wine cmd /c "$command" < /dev/null > /dev/null 2>&1) || true
  done <<< "$recipe"
  for kept in "$scratch/$state.keep"/*; do
    holds "$state" "$kept" || fail "$state: after \"$(tr '\n' ';' <<< "$recipe")\" the folder no longer holds the $(basename "$kept") of before: $(ls "$scratch/$state")"
  done
  after=$(check_line "$state")
  if [[ $state == changed-since ]]; then
    cmp -s "$scratch/$state/QUORVANE.CHP" "$scratch/$state.keep/data" &&
      cmp -s "$scratch/$state/QUORVANE.OLD" "$scratch/$state.keep/backup" ||
      fail "$state: the recovery changed a file it was to keep"
  else
    [[ $after == "done: "* ]] || fail "$state: after the recovery --check says \"$after\""
    cmp -s "$scratch/$state/QUORVANE.OLD" "$scratch/$state.keep/$([[ $state == stale-backup ]] && echo data || echo backup)" ||
      fail "$state: QUORVANE.OLD is not the data that was upgraded"
  fi
  echo "$state: \"${line:0:60}...\", then $(grep -c . <<< "$recipe") commands: nothing lost${after:+, and now \"${after:0:30}...\"}"
done
