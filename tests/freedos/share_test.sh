#!/usr/bin/env bash
# Under SHARE, and on network drives, DOS refuses to rename or delete a file that is open, even
# for the program that holds it, and applies the sharing modes. With the tests' stand-in for
# SHARE loaded: the upgrade succeeds and its second run and check see it done; a data file that
# another program holds open is "in use" to --check and to the upgrade, and nothing changes.
#   share_test.sh DOS_BUILD_DIR
source "$(dirname "$0")/freedos.sh" "$1"
source "$(dirname "$0")/transcripts.sh"

mkdir "$FD_C/UP" "$FD_C/HELD" "$FD_C/LOW"
fd_record "$FD_SCRATCH/data"
cp "$FD_SCRATCH/data" "$FD_C/UP/QUORVANE.CHP"
cp "$FD_SCRATCH/data" "$FD_C/HELD/QUORVANE.CHP"
cp "$FD_SCRATCH/data" "$FD_C/LOW/quorvane.chp"
fd_first 'C:\STANDIN.EXE'
fd_first 'C:\PROBE.EXE HOLD C:\HELD\QUORVANE.CHP'

fd_case 'C:\UP' 'C:\QVUPGRAD.EXE --check'
fd_case 'C:\UP' 'C:\QVUPGRAD.EXE'
fd_case 'C:\UP' 'C:\QVUPGRAD.EXE --check'
fd_case 'C:\LOW' 'C:\QVUPGRAD.EXE'
fd_case 'C:\HELD' 'C:\QVUPGRAD.EXE --check'
fd_case 'C:\HELD' 'C:\QVUPGRAD.EXE'
# The stand-in itself: DOS's own REN of the held file is refused as SHARE refuses it.
fd_case 'C:\HELD' 'REN QUORVANE.CHP MOVED.CHP'
fd_boot

fd_expect_output 1 "$FD_READY"
fd_expect_status 1 0
fd_expect_output 2 "$FD_SUCCESS"
fd_expect_status 2 0
fd_expect_output 3 "$FD_DONE"
fd_expect_status 3 3
fd_expect_names UP "QUORVANE.CHP QUORVANE.OLD"
fd_expect_same_file UP/QUORVANE.OLD "$FD_SCRATCH/data"
fd_converted "$FD_SCRATCH/data" "$FD_TODAY" >"$FD_SCRATCH/expected"
fd_expect_same_file UP/QUORVANE.CHP "$FD_SCRATCH/expected"
fd_expect_output 4 "$FD_SUCCESS"
fd_expect_same_file LOW/QUORVANE.CHP "$FD_SCRATCH/expected"
fd_expect_output 5 $'not ready: in-use: QUORVANE.CHP is in use by another program.\r\n'
fd_expect_status 5 1
fd_expect_output 6 "$FD_BANNER"$'QUORVANE.CHP is in use by another program.\r\nClose Quorvane and try again.\r\nProgram Aborted...\r\n'
fd_expect_status 6 1
fd_expect_names HELD "QUORVANE.CHP"
fd_expect_same_file HELD/QUORVANE.CHP "$FD_SCRATCH/data"
fd_report
