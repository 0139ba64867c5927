#!/usr/bin/env bash
# What ends the program on a real DOS kernel, and what it leaves behind.
# - Below DOS 3.10 DOS's own prompt answers a critical error: "Abort" to it, on a write-protected
#   diskette in B:, ends the program from inside DOS, which puts back 22h to 24h but not the
#   Ctrl-Break vector (1Bh) that the program holds while its files change. Every vector must be
#   as it was, and the diskette untouched.
# - At DOS 2.11, "Ignore" to the prompt at the rename, which DOS then reports done though the
#   diskette was never written, and "Fail" to the next: the run undoes and says what the
#   diskette really holds, the data file unchanged.
# - Ctrl-C and Ctrl-Break typed while the files change (the stand-in for SHARE waits at the
#   rename for the key, which QEMU's monitor types): the upgrade completes, and the program then
#   ends with ERRORLEVEL 5, which nothing else gives, leaving no key behind for the shell.
# - Ctrl-C before the files change (at the first open of the data file): ERRORLEVEL 5 too, and
#   nothing changed.
#   interruptions_test.sh DOS_BUILD_DIR
source "$(dirname "$0")/freedos.sh" "$1"
source "$(dirname "$0")/transcripts.sh"
fd_record "$FD_SCRATCH/data"
fd_converted "$FD_SCRATCH/data" "$FD_TODAY" >"$FD_SCRATCH/expected"
initial_c=$FD_SCRATCH/initial-c
cp -r "$FD_C" "$initial_c"

# Boot 1: DOS 3.00, a write-protected diskette.
mkfs.fat -C "$FD_SCRATCH/b.img" 1440 >/dev/null
mcopy -i "$FD_SCRATCH/b.img" "$FD_SCRATCH/data" ::QUORVANE.CHP
cp "$FD_SCRATCH/b.img" "$FD_SCRATCH/b-before.img"
fd_config 'VERSION=3.00'
fd_qemu -drive file="$FD_SCRATCH/b.img",if=floppy,index=1,format=raw,readonly=on
fd_case 'C:\' 'C:\QVUPGRAD.EXE B:\'
fd_before 'C:\PROBE.EXE VECTORS C:\R\BEFORE.BIN'
fd_after 'C:\PROBE.EXE VECTORS C:\R\AFTER.BIN'
fd_answer screen '(A)bort, (I)gnore, (R)etry, (F)ail?' 'sendkey a'
fd_boot
fd_expect_output 1 "$FD_BANNER$FD_RENAMING"
cmp -s "$FD_AFTER/R/BEFORE.BIN" "$FD_AFTER/R/AFTER.BIN" ||
  fd_fail "after Abort the vectors 1Bh, 23h, 24h are $(od -An -tx2 "$FD_AFTER/R/AFTER.BIN"), not $(od -An -tx2 "$FD_AFTER/R/BEFORE.BIN")"
cmp -s "$FD_SCRATCH/b.img" "$FD_SCRATCH/b-before.img" || fd_fail "the write-protected diskette changed"

# Boot 2: DOS 2.11, Ignore then Fail.
fd_reset "$initial_c"
cp "$FD_SCRATCH/b-before.img" "$FD_SCRATCH/b.img"
fd_config 'VERSION=2.11'
fd_qemu -drive file="$FD_SCRATCH/b.img",if=floppy,index=1,format=raw,readonly=on
fd_case 'C:\' 'C:\QVUPGRAD.EXE B:\'
fd_before 'C:\PROBE.EXE VECTORS C:\R\BEFORE.BIN'
fd_after 'C:\PROBE.EXE VECTORS C:\R\AFTER.BIN'
fd_answer screen '(A)bort, (I)gnore, (R)etry, (F)ail?' 'sendkey i'
fd_answer screen '(A)bort, (I)gnore, (R)etry, (F)ail?' 'sendkey f'
fd_boot
said=$(fd_output 1; echo x)
[[ "$said" == "$FD_BANNER$FD_RENAMING"'Could not create QUORVANE.CHP: error '*$'.\r\n'"${FD_UNCHANGED}x" ]] ||
  fd_fail "after Ignore then Fail the run said: ${said%x}"
fd_expect_status 1 1
cmp -s "$FD_AFTER/R/BEFORE.BIN" "$FD_AFTER/R/AFTER.BIN" || fd_fail "after Ignore then Fail a vector changed"
cmp -s "$FD_SCRATCH/b.img" "$FD_SCRATCH/b-before.img" || fd_fail "the write-protected diskette changed"

# Boot 3: Ctrl-C and Ctrl-Break at the rename.
fd_reset "$initial_c"
mkdir "$FD_C/CC" "$FD_C/CB"
cp "$FD_SCRATCH/data" "$FD_C/CC/QUORVANE.CHP"
cp "$FD_SCRATCH/data" "$FD_C/CB/QUORVANE.CHP"
fd_first 'C:\STANDIN.EXE PAUSE 56'
fd_case 'C:\CC' 'C:\QVUPGRAD.EXE'
fd_after 'C:\PROBE.EXE KEYS C:\R\KEYS1.BIN'
fd_answer mark P 'sendkey ctrl-c'
fd_case 'C:\CB' 'C:\QVUPGRAD.EXE'
fd_after 'C:\PROBE.EXE KEYS C:\R\KEYS2.BIN'
fd_answer mark P 'sendkey ctrl-pause'
fd_boot
for n in 1 2; do
  folder=$([[ $n == 1 ]] && echo CC || echo CB)
  fd_expect_output "$n" "$FD_SUCCESS"
  fd_expect_status "$n" 5
  fd_expect_same_file "$folder/QUORVANE.OLD" "$FD_SCRATCH/data"
  fd_expect_same_file "$folder/QUORVANE.CHP" "$FD_SCRATCH/expected"
  [[ ! -s "$FD_AFTER/R/KEYS$n.BIN" ]] ||
    fd_fail "case $n left keys for the shell: $(od -An -tx2 "$FD_AFTER/R/KEYS$n.BIN")"
done

# Boot 4: Ctrl-C at the first open of the data file, before anything changes.
fd_reset "$initial_c"
mkdir "$FD_C/EARLY"
cp "$FD_SCRATCH/data" "$FD_C/EARLY/QUORVANE.CHP"
fd_first 'C:\STANDIN.EXE PAUSE 3D'
fd_case 'C:\EARLY' 'C:\QVUPGRAD.EXE'
fd_answer mark P 'sendkey ctrl-c'
fd_boot
fd_expect_output 1 "$FD_BANNER"
fd_expect_status 1 5
fd_expect_names EARLY QUORVANE.CHP
fd_expect_same_file EARLY/QUORVANE.CHP "$FD_SCRATCH/data"
fd_report
