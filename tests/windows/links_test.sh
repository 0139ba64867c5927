#!/usr/bin/env bash
# A link named like the data file or the backup is refused before anything changes, naming where
# it leads, by --check and by the upgrade: the rename would move the link (or, under wine, the
# file it leads to, out of its own folder), never upgrade the data in place. A folder reached
# through a link is no link of the data file's, and upgrades.
#
# Under wine a Linux symbolic link looks like the file it leads to; one that leads nowhere is not
# seen at all (and the rename then replaces it). Windows's own links, reparse points, wine cannot
# make: on Windows they are told by their tag and refused the same way.
#
#   links_test.sh WINE_RUN UTILITY HELPERS DEMO_DATA
set -euo pipefail
source "$(dirname "$0")/wine_support.sh"

mkdir "$scratch/elsewhere"
"$make_demo_data" "$scratch/elsewhere"
cp "$scratch/elsewhere/QUORVANE.CHP" "$scratch/elsewhere.original"
echo "an older copy" > "$scratch/elsewhere/older.old"

# Runs --check and the upgrade in $scratch/NAME and compares what they say with the lines of
# the refusal of LINK, leading to TARGET, with ADVICE:  refused NAME LINK TARGET ADVICE
refused() {
  local name=$1 link=$2 target=$3 advice=$4
  local reason="$link is a symbolic link to $(windows_path "$scratch/elsewhere/$target")."
  local status=0
  (cd "$scratch/$name" && run_wine "$utility" --check > "$scratch/$name.check" < /dev/null) || status=$?
  [[ $status -eq 1 ]] || fail "$name: --check ended with $status"
  lines "not ready: link: $reason" | cmp -s - "$scratch/$name.check" ||
    fail "$name: --check said $(cat -v "$scratch/$name.check")"
  status=0
  (cd "$scratch/$name" && run_wine "$utility" > "$scratch/$name.out" < /dev/null) || status=$?
  [[ $status -eq 1 ]] || fail "$name: the upgrade ended with $status: $(cat -v "$scratch/$name.out")"
  { banner; lines "$reason" "$advice" "Program Aborted..."; } | cmp -s - "$scratch/$name.out" ||
    fail "$name: the upgrade said $(cat -v "$scratch/$name.out")"
}

mkdir "$scratch/data-link"
ln -s ../elsewhere/QUORVANE.CHP "$scratch/data-link/QUORVANE.CHP"
refused data-link QUORVANE.CHP QUORVANE.CHP "Run the upgrade in the folder that holds the data file itself."
[[ $(ls "$scratch/data-link") == QUORVANE.CHP && -L "$scratch/data-link/QUORVANE.CHP" ]] ||
  fail "data-link: the folder holds $(ls -l "$scratch/data-link")"
cmp -s "$scratch/elsewhere/QUORVANE.CHP" "$scratch/elsewhere.original" ||
  fail "data-link: the file the link leads to changed"
echo "a link named QUORVANE.CHP is refused with where it leads; the link and its file are as they were"

data_folder backup-link
ln -s ../elsewhere/older.old "$scratch/backup-link/quorvane.old"
refused backup-link quorvane.old older.old "Remove or Rename the link and try again..."
[[ -L "$scratch/backup-link/quorvane.old" ]] || fail "backup-link: the link is gone"
check_unchanged backup-link
echo "a link named QUORVANE.OLD (any letter case) is refused with where it leads; nothing changed"

# The folder through a link of its own: the data file is in it, not a link.
data_folder through
ln -s through "$scratch/through-link"
(cd "$scratch/through-link" && run_wine "$utility" > "$scratch/through.out" < /dev/null) ||
  fail "through a linked folder: $(cat -v "$scratch/through.out")"
success_transcript | cmp -s - "$scratch/through.out" || fail "through a linked folder: $(cat -v "$scratch/through.out")"
check_upgraded through
echo "a folder reached through a link upgrades"
