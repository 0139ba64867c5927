#!/usr/bin/env bash
# The utility on FreeDOS: the three transcripts with the files each leaves, the second run, and
# --check's ready and done, each with its ERRORLEVEL, on a 486: the oldest processor QEMU has, and
# one that the start-up's processor test must let through. DOS's own spellings of the options,
# in any letter case, beside a directory C:\CHECK that holds a data file: /CHECK is the option,
# never that directory, unless it follows --; .\CHECK names the directory.
#   upgrade_test.sh DOS_BUILD_DIR
source "$(dirname "$0")/freedos.sh" "$1"
source "$(dirname "$0")/transcripts.sh"

mkdir "$FD_C/UP" "$FD_C/EMPTY" "$FD_C/BOTH" "$FD_C/CHECK"
fd_record "$FD_SCRATCH/data"
fd_record "$FD_SCRATCH/other"
cp "$FD_SCRATCH/data" "$FD_C/UP/QUORVANE.CHP"
cp "$FD_SCRATCH/data" "$FD_C/BOTH/QUORVANE.CHP"
cp "$FD_SCRATCH/other" "$FD_C/BOTH/QUORVANE.OLD"
cp "$FD_SCRATCH/data" "$FD_C/CHECK/QUORVANE.CHP"

fd_qemu -cpu 486
fd_case 'C:\UP' 'C:\QVUPGRAD.EXE --check'
fd_case 'C:\UP' 'C:\QVUPGRAD.EXE'
fd_case 'C:\UP' 'C:\QVUPGRAD.EXE'
fd_qemu -cpu 486
fd_case 'C:\UP' 'C:\QVUPGRAD.EXE --check'
fd_case 'C:\EMPTY' 'C:\QVUPGRAD.EXE'
fd_case 'C:\BOTH' 'C:\QVUPGRAD.EXE'
fd_case 'C:\' 'C:\QVUPGRAD.EXE /CHECK'
fd_case 'C:\' 'C:\QVUPGRAD.EXE /check'
fd_case 'C:\' 'C:\QVUPGRAD.EXE --CHECK CHECK'
fd_case 'C:\' 'C:\QVUPGRAD.EXE /Help'
fd_case 'C:\' 'C:\QVUPGRAD.EXE -H'
fd_case 'C:\' 'C:\QVUPGRAD.EXE /?'
fd_case 'C:\' 'C:\QVUPGRAD.EXE /VERSION'
fd_case 'C:\' 'C:\QVUPGRAD.EXE --Version'
fd_case 'C:\' 'C:\QVUPGRAD.EXE -- /CHECK'
fd_case 'C:\' 'C:\QVUPGRAD.EXE .\CHECK --check'
fd_boot

fd_expect_output 1 "$FD_READY"
fd_expect_status 1 0
fd_expect_output 2 "$FD_SUCCESS"
fd_expect_status 2 0
fd_expect_output 3 "$FD_BACKUP_PRESENT"
fd_expect_status 3 0
fd_expect_output 4 "$FD_DONE"
fd_expect_status 4 3
fd_expect_names UP "QUORVANE.CHP QUORVANE.OLD"
fd_expect_same_file UP/QUORVANE.OLD "$FD_SCRATCH/data"
fd_converted "$FD_SCRATCH/data" "$FD_TODAY" >"$FD_SCRATCH/expected"
fd_expect_same_file UP/QUORVANE.CHP "$FD_SCRATCH/expected"
fd_expect_output 5 "$FD_MISSING"
fd_expect_status 5 0
fd_expect_names EMPTY ""
fd_expect_output 6 "$FD_BACKUP_PRESENT"
fd_expect_same_file BOTH/QUORVANE.CHP "$FD_SCRATCH/data"
fd_expect_same_file BOTH/QUORVANE.OLD "$FD_SCRATCH/other"
for n in 7 8; do
  fd_expect_output "$n" $'not ready: no-data-file: QUORVANE.CHP file not found.\r\n'
  fd_expect_status "$n" 1
done
fd_expect_output 9 "$FD_READY"
fd_expect_status 9 0
usage=$(fd_output 12; echo x)
[[ "$usage" == "Usage: QVUPGRAD [--check] [--log FILE] [FOLDER...]"* ]] || fd_fail "/? shows no usage: ${usage%x}"
for n in 10 11; do fd_expect_output "$n" "${usage%x}"; fd_expect_status "$n" 0; done
version=$(fd_output 13; echo x)
[[ "$version" == $'QVUPGRAD 1.4.0\r\n'* ]] || fd_fail "/VERSION shows no version: ${version%x}"
fd_expect_output 14 "${version%x}"
fd_expect_status 13 0
# After -- a word is a folder, and DOS takes /CHECK for \CHECK.
fd_expect_output 15 "$FD_SUCCESS"
fd_expect_same_file CHECK/QUORVANE.OLD "$FD_SCRATCH/data"
fd_expect_output 16 "$FD_DONE"
fd_expect_status 16 3
fd_report
