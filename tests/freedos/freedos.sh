# FreeDOS booted in QEMU, headless, as the DOS tests' real DOS kernel. A test script sources this
# file, fills the C: drive (a folder, $FD_C), lists its cases and boots once: AUTOEXEC.BAT runs
# every case from a batch, each with its output redirected inside DOS to C:\R\On.TXT and its
# ERRORLEVEL written to C:\R\Sn.TXT, then QEMUEXIT ends the machine through isa-debug-exit. The
# C: drive is a FAT16 hard disk image, read back with mtools into $FD_AFTER once the boot ends.
#
#   source freedos.sh DOS_BUILD_DIR
#   mkdir "$FD_C/UP"; cp data "$FD_C/UP/QUORVANE.CHP"
#   fd_case 'C:\UP' 'C:\QVUPGRAD.EXE'           # case 1
#   fd_before 'C:\PROBE.EXE ...'                # run just before the latest case, in its folder
#   fd_after  '...'                             # and just after it
#   fd_answer screen 'Abort, Retry' 'sendkey i' # while the boot runs: once TEXT shows on one
#   fd_answer mark P 'sendkey ctrl-c'           #   more line of the screen than at its last
#                                               #   answer, or a test program has written MARK
#                                               #   to port E9h once more, give QEMU's monitor
#                                               #   the command
#   fd_answer then '' 'sendkey ret'             # right after the answer before it
#   fd_boot                                     # fails where the machine does not end in time,
#                                               #   showing its screen
#   fd_expect_output 1 "$transcript"; fd_expect_status 1 0; fd_report
#
# A script skips (77) with its reason where QEMU, mtools or the DOS build is missing.
set -euo pipefail

FD_BUILD=${1:?usage: source freedos.sh DOS_BUILD_DIR}
FD_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export MTOOLS_SKIP_CHECK=1
for fd_tool in qemu-system-i386 mcopy mkfs.fat perl; do
  command -v "$fd_tool" >/dev/null || { echo "SKIP: $fd_tool is not installed"; exit 77; }
done
[[ -f "$FD_BUILD/src/QVUPGRAD.EXE" ]] || { echo "SKIP: no DOS build in $FD_BUILD"; exit 77; }

FD_SCRATCH=$(mktemp -d)
trap '[[ -n ${FD_KEEP:-} ]] || rm -rf "$FD_SCRATCH"' EXIT
FD_C=$FD_SCRATCH/c
FD_AFTER=$FD_SCRATCH/after
mkdir "$FD_C"
cp "$FD_BUILD/src/QVUPGRAD.EXE" "$FD_C/"
for fd_program in "$FD_BUILD"/tests/dos/PROBE.EXE "$FD_BUILD"/tests/freedos/*.EXE; do
  cp "$fd_program" "$FD_C/"
done

# A hard disk as DOS expects one to be laid out: 16 heads, 63 sectors a track, CYLINDERS
# cylinders, one FAT partition from sector 63 to the end, made by mkfs.fat with the words
# given. mtools reaches the partition as IMAGE@@32256.
#   fd_hard_disk IMAGE CYLINDERS MKFS_WORDS...
fd_hard_disk() {
  local image=$1 cylinders=$2
  shift 2
  # Type 4 is FAT16 below 32 MB, type 1 FAT12.
  local type=4
  [[ " $* " == *" -F 12 "* ]] && type=1
  rm -f "$image"
  truncate -s $((cylinders * 1008 * 512)) "$image"
  # The partition entry: active; first sector at head 1, sector 1; the type; the last sector at
  # the last cylinder, head 15, sector 63 (the cylinder's two high bits above the sector); then
  # the first sector and the count as numbers. And the boot sector's signature.
  perl -e 'my ($type, $last, $count) = @ARGV;
    print pack("C8 V V", 0x80, 1, 1, 0, $type, 15, 63 | (($last >> 2) & 0xc0), $last & 0xff,
      63, $count)' "$type" $((cylinders - 1)) $((cylinders * 1008 - 63)) |
    dd of="$image" bs=1 seek=446 conv=notrunc status=none
  printf '\x55\xaa' | dd of="$image" bs=1 seek=510 conv=notrunc status=none
  mkfs.fat --offset 63 -h 63 -g 16/63 "$@" "$image" $(((cylinders * 1008 - 63) / 2)) >/dev/null
}
FD_DISK=$FD_SCRATCH/c.img
FD_PARTITION=$FD_DISK@@$((63 * 512))

FD_FOLDERS=() FD_COMMANDS=() FD_BEFORE=() FD_AFTER_LINES=()
FD_CONFIG=() FD_FIRST=() FD_QEMU=() FD_ANSWERS=()
FD_DEADLINE=${FD_DEADLINE:-150}
FD_FAILURES=0

fd_case() {
  FD_FOLDERS+=("$1")
  FD_COMMANDS+=("$2")
  FD_BEFORE+=("")
  FD_AFTER_LINES+=("")
}
# For a second boot of the same script: C: as it was filled before the first, no cases.
fd_reset() {
  rm -rf "$FD_C"
  cp -r "$1" "$FD_C"
  FD_FOLDERS=() FD_COMMANDS=() FD_BEFORE=() FD_AFTER_LINES=()
  FD_CONFIG=() FD_FIRST=() FD_QEMU=() FD_ANSWERS=()
}
fd_before() { local n=$((${#FD_FOLDERS[@]} - 1)); FD_BEFORE[n]+="$1"$'\r\n'; }
fd_after() { local n=$((${#FD_FOLDERS[@]} - 1)); FD_AFTER_LINES[n]+="$1"$'\r\n'; }
# A line for CONFIG.SYS (VERSION=3.00), a command run before the cases (a resident program),
# words for QEMU (-cpu 486, another drive).
fd_config() { FD_CONFIG+=("$1"); }
fd_first() { FD_FIRST+=("$1"); }
fd_qemu() { FD_QEMU+=("$@"); }
fd_answer() { FD_ANSWERS+=("$1" "$2" "$3"); }

fd_batch() {
  local n
  printf '@ECHO OFF\r\n'
  for n in "${!FD_FOLDERS[@]}"; do
    local i=$((n + 1)) status
    printf '%s\r\nCD %s\r\n%s' "${FD_FOLDERS[n]:0:2}" "${FD_FOLDERS[n]}" "${FD_BEFORE[n]}"
    # A command that redirects its output itself keeps it.
    if [[ ${FD_COMMANDS[n]} == *">"* ]]; then
      printf '%s\r\n' "${FD_COMMANDS[n]}"
    else
      printf '%s > C:\\R\\O%d.TXT\r\n' "${FD_COMMANDS[n]}" "$i"
    fi
    # IF ERRORLEVEL n holds for n and every status above it.
    for status in 255 10 9 8 7 6 5 4 3 2 1; do
      printf 'IF ERRORLEVEL %d GOTO S%d_%d\r\n' "$status" "$i" "$status"
    done
    printf 'ECHO 0 > C:\\R\\S%d.TXT\r\nGOTO E%d\r\n' "$i" "$i"
    for status in 255 10 9 8 7 6 5 4 3 2 1; do
      printf ':S%d_%d\r\nECHO %d > C:\\R\\S%d.TXT\r\nGOTO E%d\r\n' "$i" "$status" "$status" "$i" "$i"
    done
    printf ':E%d\r\n%s' "$i" "${FD_AFTER_LINES[n]}"
  done
  printf 'C:\r\nCD \\\r\nECHO done > C:\\R\\DONE.TXT\r\n'
}

# The text of a screen dump (character, attribute, ...), one row of 80 a line.
fd_screen_text() {
  perl -0777 -ne 'my $t = join "", map { substr($_, 0, 1) } unpack("(a2)*", $_);
    $t =~ tr/\x00/ /; print map { (substr($t, $_ * 80, 80) =~ s/ +$//r) . "\n" } 0 .. length($t) / 80 - 1' "$1"
}

FD_DUMPS=0
# Asks QEMU for the text screen; FD_SCREEN names the dump once QEMU has written it whole.
fd_dump_screen() {
  FD_DUMPS=$((FD_DUMPS + 1))
  FD_SCREEN=$FD_SCRATCH/screen$FD_DUMPS.bin
  echo "pmemsave 0xb8000 4000 screen$FD_DUMPS.bin" >&"$FD_MONITOR"
  while [[ ! -f "$FD_SCREEN" || $(stat -c %s "$FD_SCREEN") != 4000 ]]; do
    kill -0 "$FD_QEMU_PID" 2>/dev/null || return 1
    sleep 0.1
  done
}

fd_boot() {
  local boot=$FD_SCRATCH/a.img
  cp "$FD_HERE/freedos-boot-1440k.img" "$boot"
  chmod u+w "$boot"
  {
    printf 'FILES=20\r\nBUFFERS=20\r\nBREAK=ON\r\n'
    local line
    for line in "${FD_CONFIG[@]}"; do printf '%s\r\n' "$line"; done
    printf 'SHELL=A:\\COMMAND.COM /E:512 /P\r\n'
  } >"$FD_SCRATCH/CONFIG.SYS"
  {
    printf '@ECHO OFF\r\nC:\r\nCD \\\r\n'
    for line in "${FD_FIRST[@]}"; do printf '%s\r\n' "$line"; done
    printf 'CALL C:\\CASES.BAT\r\nC:\\QEMUEXIT.EXE 0\r\n'
  } >"$FD_SCRATCH/AUTOEXEC.BAT"
  mcopy -o -i "$boot" "$FD_SCRATCH/CONFIG.SYS" ::CONFIG.SYS
  mcopy -o -i "$boot" "$FD_SCRATCH/AUTOEXEC.BAT" ::AUTOEXEC.BAT

  mkdir -p "$FD_C/R"
  fd_batch >"$FD_C/CASES.BAT"
  fd_hard_disk "$FD_DISK" 65 -F 16
  mcopy -s -i "$FD_PARTITION" "$FD_C"/* ::

  rm -f "$FD_SCRATCH/monitor"
  mkfifo "$FD_SCRATCH/monitor"
  : >"$FD_SCRATCH/marks"
  (cd "$FD_SCRATCH" && exec qemu-system-i386 -display none -no-reboot -m 4 -net none \
    -rtc base=2024-02-29T10:00:00 \
    -drive file="$boot",if=floppy,index=0,format=raw \
    -drive file="$FD_DISK",if=ide,index=0,format=raw -boot a \
    -device isa-debug-exit,iobase=0xf4,iosize=0x04 -debugcon file:marks \
    -monitor stdio -serial none "${FD_QEMU[@]}" <monitor >monitor.log 2>&1) &
  FD_QEMU_PID=$!
  exec {FD_MONITOR}>"$FD_SCRATCH/monitor"

  local start=$SECONDS answer=0 ended=0
  local -A shown=()
  while kill -0 "$FD_QEMU_PID" 2>/dev/null; do
    if ((SECONDS - start > FD_DEADLINE)); then
      echo "FAIL: the machine did not end within $FD_DEADLINE seconds; its screen:"
      fd_dump_screen && fd_screen_text "$FD_SCREEN" | sed 's/^/  | /'
      echo quit >&"$FD_MONITOR"
      wait "$FD_QEMU_PID" || true
      exit 1
    fi
    if ((answer < ${#FD_ANSWERS[@]})); then
      local kind=${FD_ANSWERS[answer]} wanted=${FD_ANSWERS[answer + 1]} seen=0 count
      # The next answer to a mark waits for one more of it; to a text, for one more line of it
      # than the screen showed at the last answer to that text, or since the screen last held
      # fewer (a program cleared it).
      if [[ $kind == then ]]; then
        seen=1
      elif [[ $kind == mark ]]; then
        count=$( (grep -oF -- "$wanted" "$FD_SCRATCH/marks" || true) | wc -l)
        if ((count > ${shown[m:$wanted]:-0})); then
          seen=1
          shown[m:$wanted]=$count
        fi
      elif fd_dump_screen; then
        count=$(fd_screen_text "$FD_SCREEN" | grep -cF -- "$wanted" || true)
        if ((count < ${shown[s:$wanted]:-0})); then shown[s:$wanted]=$count; fi
        if ((count > ${shown[s:$wanted]:-0})); then
          seen=1
          shown[s:$wanted]=$count
        fi
      fi
      if ((seen)); then
        echo "${FD_ANSWERS[answer + 2]}" >&"$FD_MONITOR"
        answer=$((answer + 3))
        continue
      fi
    fi
    sleep 0.2
  done
  wait "$FD_QEMU_PID" || ended=$?
  exec {FD_MONITOR}>&-
  # QEMUEXIT 0 ends QEMU with status 1; anything else is a machine that stopped another way.
  if ((ended != 1)); then
    echo "FAIL: QEMU ended with status $ended, not through QEMUEXIT"
    exit 1
  fi
  if ((answer < ${#FD_ANSWERS[@]})); then
    echo "FAIL: the boot ended before '${FD_ANSWERS[answer + 1]}' was seen"
    FD_FAILURES=$((FD_FAILURES + 1))
  fi
  rm -rf "$FD_AFTER"
  mkdir "$FD_AFTER"
  mcopy -s -n -i "$FD_PARTITION" '::*' "$FD_AFTER/"
  [[ -f "$FD_AFTER/R/DONE.TXT" ]] || { echo "FAIL: the cases did not all run"; exit 1; }
}

fd_fail() {
  echo "FAIL: $*"
  FD_FAILURES=$((FD_FAILURES + 1))
}

# What case N wrote to standard output, with a marker that keeps its last line end.
fd_output() { cat "$FD_AFTER/R/O$1.TXT" 2>/dev/null; }
fd_status() { tr -dc 0-9 <"$FD_AFTER/R/S$1.TXT" 2>/dev/null || true; }

fd_expect_output() {
  local actual
  actual=$(fd_output "$1"; echo x)
  if [[ "${actual%x}" != "$2" ]]; then
    fd_fail "case $1 (${FD_COMMANDS[$1 - 1]} in ${FD_FOLDERS[$1 - 1]}) wrote:"
    printf '%s' "${actual%x}" | cat -A | sed 's/^/  | /'
    echo "  expected:"
    printf '%s' "$2" | cat -A | sed 's/^/  | /'
  fi
}
fd_expect_status() {
  local actual
  actual=$(fd_status "$1")
  [[ "$actual" == "$2" ]] ||
    fd_fail "case $1 (${FD_COMMANDS[$1 - 1]} in ${FD_FOLDERS[$1 - 1]}) ended with ERRORLEVEL '$actual', not $2"
}
# The names in a folder of C: after the boot, sorted, on one line.
fd_names() { (cd "$FD_AFTER/$1" && ls -A | sort | tr '\n' ' ' | sed 's/ $//'); }
fd_expect_names() {
  local actual
  actual=$(fd_names "$1")
  [[ "$actual" == "$2" ]] || fd_fail "C:\\$1 holds '$actual', not '$2'"
}
fd_expect_same_file() {
  cmp -s "$FD_AFTER/$1" "$2" || fd_fail "C:\\$1 is not the bytes of $2"
}

fd_report() {
  if ((FD_FAILURES > 0)); then
    echo "$FD_FAILURES failed checks"
    exit 1
  fi
  echo "every check held"
}

# A version 1.2 data file of random bytes, but for the first entry of each block of slots
# (SlotWords at 98, SlotTexts at 162, SlotNumbers at 1122), which is empty: version 1.4 starts
# those entries empty, so that the upgrade of this file is the file with the day stamp inserted.
fd_record() {
  head -c 1380 /dev/urandom | perl -0777 -pe 'substr($_, 98, 2) = "\0" x 2;
    substr($_, 162, 30) = "\0" x 30; substr($_, 1122, 8) = "\0" x 8' >"$1"
}
# The version 1.4 bytes of such a file: the day stamp, little-endian, inserted at offset 98.
fd_converted() {
  perl -0777 -e 'my $old = <STDIN>; print substr($old, 0, 98), pack("v", $ARGV[0]), substr($old, 98)' \
    "$2" <"$1"
}
# 2024-02-29, the date the machine's clock is set to, as the upgrade counts days: 33 years of
# 365 days from 1991 on, the leap days of 1992, 1996 and 2000, then 31 days of January and 29.
FD_TODAY=12108
