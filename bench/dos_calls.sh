#!/usr/bin/env bash
# Counts the DOS calls (interrupt 21h) of one upgrade by QVUPGRAD.EXE, by function, against
# MINIMAL.COM (bench/dos/minimal.cc, the calls the steps of an upgrade need and nothing else),
# and the sectors that DOS reads and writes for each on the FAT12 diskette that holds the data
# file.
# On demand only: not part of the test suite, and it asserts nothing.
#
#   bench/dos_calls.sh [DOS_BUILD_DIR]     (build/dos by default, built here when missing)
#
# FreeDOS boots in QEMU through the FreeDOS tests' harness (tests/freedos/freedos.sh), once
# for each program, with a fresh 1.44 MB diskette as B: holding only QUORVANE.CHP; the program
# runs in B:\ from C:, its output to C:, under CALLCNT.COM (bench/dos/callcount.cc), which
# hooks interrupt 21h and notes every call the program makes, and interrupt 13h, through which
# DOS reads and writes the diskette (QEMU's monitor counts nothing for a diskette drive: its
# info blockstats shows 0 bytes for both, even the one booted from). What DOS keeps of the
# diskette in its buffers from the CD into B:\ is there for both programs alike.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/dos}
if [[ ! -f $build/src/QVUPGRAD.EXE ]]; then
  (cd "$root" && cmake --preset dos >/dev/null && cmake --build --preset dos -j 6 >/dev/null)
  build=$root/build/dos
fi
# The harness skips (77) with its reason where QEMU or mtools are missing.
source "$root/tests/freedos/freedos.sh" "$build"

# The bench's own DOS programs, .COM files of one segment each, built as the DOS build
# compiles (16-bit code for a 386, no library).
flags=(-std=c++20 -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic
  -fno-asynchronous-unwind-tables -fno-threadsafe-statics -mpreferred-stack-boundary=2 -Os
  -Wall -Wextra -Wconversion -Werror)
objects=$FD_SCRATCH/objects
mkdir "$objects"
for source in minimal callcount; do g++ "${flags[@]}" -c "$root/bench/dos/$source.cc" -o "$objects/$source.o"; done
for source in start count_hook; do gcc -m16 -c "$root/bench/dos/$source.S" -o "$objects/$source.o"; done
link() { ld -m elf_i386 --gc-sections -T "$root/bench/dos/com.ld" -o "$@"; }
link "$FD_C/MINIMAL.COM" "$objects/start.o" "$objects/minimal.o"
link "$FD_C/CALLCNT.COM" "$objects/start.o" "$objects/callcount.o" "$objects/count_hook.o"
cp -r "$FD_C" "$FD_SCRATCH/c.before"
"$root/scripts/make-demo-data.sh" "$FD_SCRATCH"

# One boot: PROGRAM (a name on C:) upgrades B:\; its calls are left in $FD_SCRATCH/calls.NAME.
measure() {
  local program=$1 name=$2 diskette=$FD_SCRATCH/b.img
  fd_reset "$FD_SCRATCH/c.before"
  rm -f "$diskette"
  mkfs.fat -C "$diskette" 1440 >/dev/null
  mcopy -i "$diskette" "$FD_SCRATCH/QUORVANE.CHP" ::QUORVANE.CHP
  fd_qemu -drive file="$diskette",if=floppy,index=1,format=raw
  fd_case 'B:\' "C:\\CALLCNT.COM C:\\R\\CALLS.TXT C:\\$program"
  fd_boot
  fd_expect_output 1 "$FD_SUCCESS"
  [[ $(mdir -i "$diskette" -b | sort | tr '\n' ' ') == "::/QUORVANE.CHP ::/QUORVANE.OLD " ]] ||
    fd_fail "$program did not leave the upgrade on the diskette"
  ((FD_FAILURES == 0)) || { echo "$name: the run went wrong, figures left out"; exit 1; }
  tr -d '\r' <"$FD_AFTER/R/CALLS.TXT" >"$FD_SCRATCH/calls.$name"
}
source "$root/tests/freedos/transcripts.sh"
measure QVUPGRAD.EXE utility
measure MINIMAL.COM minimal

echo "DOS calls of one upgrade on FreeDOS (interrupt 21h), by function"
awk '
  BEGIN {
    split("0D disk reset,1A set transfer area,25 set vector,2A get date,2C get time," \
          "30 DOS version,33 break flag,35 get vector,36 free space,3B change folder," \
          "3C create,3D open,3E close,3F read,40 write,41 delete,42 move position," \
          "43 attributes,44 device control,47 current folder,48 allocate,49 free," \
          "4A resize memory,4C end,4E find first,4F find next,56 rename,57 file time," \
          "59 extended error,5B create new,5C lock,60 full name,62 program prefix," \
          "65 country,67 handle count,68 commit,6C extended open", known, ",")
    for (i in known) name[substr(known[i], 1, 2)] = substr(known[i], 4)
  }
  FNR == 1 { ++column; next }
  FNR == 2 { status[column] = $2; next }
  $1 == "disk" { next }
  { f = substr($1, 1, 2); count[f, column]++; total[column]++; seen[f] }
  END {
    printf "  %-24s %8s %8s\n", "function", "utility", "minimal"
    printf "  %-24s %8d %8d\n", "(all)", total[1], total[2]
    for (f in seen) printf "  %-24s %8d %8d\n", f "h " name[f], count[f, 1], count[f, 2]
  }' "$FD_SCRATCH/calls.utility" "$FD_SCRATCH/calls.minimal" | sed -n '1,2p;3,$p' | {
  IFS= read -r header; echo "$header"; IFS= read -r all; echo "$all"; LC_ALL=C sort; }
echo "  The utility's, in their order (AX BX CX):"
tail -n +3 "$FD_SCRATCH/calls.utility" | grep -v '^disk' | awk '{ printf "  %3d %s\n", NR, $0 }'
echo
echo "The diskette (B:, the BIOS's drive 1) during the run: sectors of 512 bytes, and the BIOS's requests"
printf '  %-10s %14s %16s %14s %16s\n' program "sectors read" "read requests" "sectors written" "write requests"
for name in utility minimal; do
  # "disk AX CX DX ANSWER": AH 02h reads and 03h writes AL sectors of drive DL; answer AH 0, done.
  awk -v name="$name" '
    function hex(text,    value, i) {
      value = 0
      for (i = 1; i <= length(text); ++i) value = value * 16 + index("0123456789ABCDEF", substr(text, i, 1)) - 1
      return value
    }
    $1 == "disk" && substr($4, 3, 2) == "01" && substr($5, 1, 2) == "00" {
      f = substr($2, 1, 2); sectors = hex(substr($2, 3, 2))
      if (f == "02") { read += sectors; reads++ }
      if (f == "03") { written += sectors; writes++ }
    }
    END { printf "  %-10s %14d %16d %14d %16d\n", name, read, reads, written, writes }' \
    "$FD_SCRATCH/calls.$name"
done
echo "  Other requests of the BIOS to that drive (reset, status, change line), utility and minimal:"
for name in utility minimal; do
  awk '$1 == "disk" && substr($4, 3, 2) == "01" && substr($2, 1, 2) != "02" && substr($2, 1, 2) != "03" { n[substr($2, 1, 2)]++ }
    END { line = ""; for (f in n) line = line " " f "h:" n[f]; print "   " (line == "" ? " none" : line) }' \
    "$FD_SCRATCH/calls.$name"
done
