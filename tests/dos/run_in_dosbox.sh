#!/usr/bin/env bash
# Runs the DOS host's contract cases in DOSBox, headless, and reports each case's line:
#   run_in_dosbox.sh HOSTCASE.EXE
# C: is a scratch folder and A: a FAT12 diskette with about 4 KiB left, for the full disk.
# Fails when a case fails or when the program did not reach its end; 77 (skip) without DOSBox.
set -euo pipefail
program=${1:?usage: run_in_dosbox.sh HOSTCASE.EXE}
for tool in dosbox mkfs.fat mcopy; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/c"
cp "$program" "$scratch/c/HOSTCASE.EXE"

export MTOOLS_SKIP_CHECK=1
mkfs.fat -C "$scratch/small.img" 360 >/dev/null
free=$(mdir -i "$scratch/small.img" :: | grep 'bytes free' | tr -dc 0-9)
head -c $((free - 4096)) /dev/zero >"$scratch/filler"
mcopy -i "$scratch/small.img" "$scratch/filler" ::FILLER.BIN

cat >"$scratch/dosbox.conf" <<CONF
[sdl]
output=surface
[dosbox]
memsize=4
[cpu]
cycles=max
[mixer]
nosound=true
[autoexec]
mount c "$scratch/c"
imgmount a "$scratch/small.img" -t floppy
c:
HOSTCASE.EXE C:\\RESULTS.TXT A:\\
exit
CONF
(cd "$scratch" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy dosbox -conf dosbox.conf -noconsole -exit \
  >/dev/null 2>&1)

results="$scratch/c/RESULTS.TXT"
[[ -f "$results" ]] || { echo "the cases wrote no results"; exit 1; }
tr -d '\r' <"$results"
grep -q '^END ' "$results" || { echo "the cases did not run to their end"; exit 1; }
cases=$(grep -c '^\(PASS\|FAIL\|SKIP\) ' "$results")
expected=$(grep '^END ' "$results" | tr -dc 0-9)
[[ "$cases" == "$expected" ]] || { echo "$cases lines for $expected cases"; exit 1; }
! grep -q '^FAIL ' "$results"
