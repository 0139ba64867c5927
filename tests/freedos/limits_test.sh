#!/usr/bin/env bash
# What DOS can refuse an upgrade that --check sees beforehand, each --check against the run:
#   D:  a FAT12 root directory of 16 entries, all taken: the new file has no entry;
#   E:  a volume label named QUORVANEOLD, which the backup's name is in the root: MS-DOS (and
#       DOSBox) refuse the rename onto it, FreeDOS lets it through and the upgrade succeeds;
#   F:  a FAT12 drive of 1024-byte clusters with two left, where the new file and a log of its
#       transcript (QVUPGRAD > UPGRADE.LOG) need three; with three, the logged upgrade succeeds;
#   B:  a drive whose diskette QEMU's monitor takes out, given as FOLDER: DOS's words for it,
#       status 2; then a write-protected diskette put in, which --check cannot see (DOS tells it
#       only to a write) and the rename meets: error 19, nothing changed.
#   limits_test.sh DOS_BUILD_DIR
source "$(dirname "$0")/freedos.sh" "$1"
source "$(dirname "$0")/transcripts.sh"
fd_record "$FD_SCRATCH/data"
fd_converted "$FD_SCRATCH/data" "$FD_TODAY" >"$FD_SCRATCH/expected"

full=$FD_SCRATCH/d.img empty=$FD_SCRATCH/e.img
labelled=$FD_SCRATCH/l.img tight=$FD_SCRATCH/f.img
fd_hard_disk "$full" 4 -F 12 -r 16
mcopy -i "$full@@32256" "$FD_SCRATCH/data" ::QUORVANE.CHP
for n in $(seq 10 24); do mcopy -i "$full@@32256" "$FD_SCRATCH/data" "::FILL$n.BIN"; done
fd_hard_disk "$labelled" 4 -F 12 -n QUORVANEOLD
mcopy -i "$labelled@@32256" "$FD_SCRATCH/data" ::QUORVANE.CHP
fd_hard_disk "$tight" 4 -F 12 -s 2
mcopy -i "$tight@@32256" "$FD_SCRATCH/data" ::QUORVANE.CHP
free=$(mdir -i "$tight@@32256" :: | grep 'bytes free' | tr -dc 0-9)
head -c $((free - 3072)) /dev/zero >"$FD_SCRATCH/filler"
mcopy -i "$tight@@32256" "$FD_SCRATCH/filler" ::FILLER.BIN
head -c 1024 /dev/zero >"$FD_SCRATCH/one-cluster"
mcopy -i "$tight@@32256" "$FD_SCRATCH/one-cluster" ::CLUSTER.BIN
fd_qemu -drive file="$full",if=ide,index=1,format=raw -drive file="$labelled",if=ide,index=2,format=raw \
  -drive file="$tight",if=ide,index=3,format=raw
mkfs.fat -C "$FD_SCRATCH/b.img" 1440 >/dev/null
mkfs.fat -C "$FD_SCRATCH/wp.img" 1440 >/dev/null
mcopy -i "$FD_SCRATCH/wp.img" "$FD_SCRATCH/data" ::QUORVANE.CHP
cp "$FD_SCRATCH/wp.img" "$FD_SCRATCH/wp-before.img"
fd_qemu -drive file="$FD_SCRATCH/b.img",if=floppy,index=1,format=raw

fd_case 'D:\' 'C:\QVUPGRAD.EXE --check'
fd_case 'D:\' 'C:\QVUPGRAD.EXE'
fd_case 'E:\' 'C:\QVUPGRAD.EXE --check'
fd_case 'E:\' 'C:\QVUPGRAD.EXE'
fd_case 'F:\' 'C:\QVUPGRAD.EXE --check'
fd_case 'F:\' 'C:\QVUPGRAD.EXE --check'
fd_before 'DEL CLUSTER.BIN'
fd_case 'F:\' 'C:\QVUPGRAD.EXE > UPGRADE.LOG'
fd_case 'C:\' 'C:\QVUPGRAD.EXE B:\'
fd_before 'PAUSE'
fd_answer screen 'Press any key' 'eject -f floppy1'
fd_answer then '' 'sendkey ret'
fd_before 'CLS'
fd_after 'C:\PROBE.EXE DUMP C:\R\SCREEN8.BIN'
fd_case 'C:\' 'C:\QVUPGRAD.EXE --check B:\'
fd_before 'CLS'
fd_after 'C:\PROBE.EXE DUMP C:\R\SCREEN9.BIN'
fd_case 'C:\' 'C:\QVUPGRAD.EXE --check B:\'
fd_before 'PAUSE'
fd_answer screen 'Press any key' 'change floppy1 wp.img raw read-only'
fd_answer then '' 'sendkey ret'
fd_case 'C:\' 'C:\QVUPGRAD.EXE B:\'
fd_boot

fd_expect_output 1 $'not ready: no-entry: The root directory of this drive has no free entry for the new QUORVANE.CHP: move a file out of it, then run the upgrade again.\r\n'
fd_expect_status 1 1
# FreeDOS fails the create with error 4, MS-DOS with 5; either way the run undoes.
run=$(fd_output 2; echo x)
[[ "$run" == "$FD_BANNER$FD_RENAMING"'Could not create QUORVANE.CHP: error '*"$FD_UNCHANGED"x ]] ||
  fd_fail "the upgrade in the full root said: ${run%x}"
fd_expect_status 2 1
mcopy -n -i "$full@@32256" ::QUORVANE.CHP "$FD_SCRATCH/d-data" 2>/dev/null || true
cmp -s "$FD_SCRATCH/d-data" "$FD_SCRATCH/data" || fd_fail "D:\\QUORVANE.CHP is not the data file after the run"

fd_expect_output 3 $'not ready: in-the-way: The volume label of this drive is named QUORVANE.OLD, and DOS may refuse the backup that name: change the label (LABEL), then run the upgrade again.\r\n'
fd_expect_status 3 1
fd_expect_output 4 "$FD_SUCCESS"
fd_expect_status 4 0

fd_expect_output 5 $'not ready: no-space: Too little free space in this folder: 2048 bytes free, where the new QUORVANE.CHP and a log beside it need 3072.\r\n'
fd_expect_status 5 1
fd_expect_output 6 "$FD_READY"
fd_expect_status 6 0
fd_expect_status 7 0
mcopy -n -i "$tight@@32256" ::UPGRADE.LOG "$FD_SCRATCH/log"
mcopy -n -i "$tight@@32256" ::QUORVANE.CHP "$FD_SCRATCH/f-new"
mcopy -n -i "$tight@@32256" ::QUORVANE.OLD "$FD_SCRATCH/f-old"
[[ "$(cat "$FD_SCRATCH/log"; echo x)" == "${FD_SUCCESS}x" ]] || fd_fail "the log on F: is not the whole transcript"
cmp -s "$FD_SCRATCH/f-new" "$FD_SCRATCH/expected" || fd_fail "F:\\QUORVANE.CHP is not the upgrade"
cmp -s "$FD_SCRATCH/f-old" "$FD_SCRATCH/data" || fd_fail "F:\\QUORVANE.OLD is not the old data"

for n in 8 9; do
  fd_expect_status "$n" 2
  row=$(fd_screen_text <(tail -c +5 "$FD_AFTER/R/SCREEN$n.BIN") | head -1)
  # FreeDOS reports a diskette that QEMU took out as the general failure the BIOS answers.
  words=${row#"QVUPGRAD: cannot enter folder 'B:\\': "}
  [[ "$words" == "drive not ready" || "$words" == "general failure" ]] ||
    fd_fail "case $n said on the screen: $row"
done
fd_expect_output 10 "$FD_READY"
fd_expect_output 11 "$FD_BANNER$FD_RENAMING"$'Could not rename QUORVANE.CHP to QUORVANE.OLD: error 19 (disk is write-protected).\r\n'"$FD_UNCHANGED"
fd_expect_status 11 1
cmp -s "$FD_SCRATCH/wp.img" "$FD_SCRATCH/wp-before.img" || fd_fail "the write-protected diskette changed"
fd_report
