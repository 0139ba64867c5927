#!/usr/bin/env bash
# The screen that a run leaves, read back by PROBE: a run started while a program left a
# graphics mode on (VGA 13h and 12h, CGA 4 and 6) leaves the colour text mode 03h, blank in light
# grey on black with the cursor at the top left, where the scroll had painted pixels; a text
# screen is blanked as it always was.
#   screen_test.sh DOS_BUILD_DIR
source "$(dirname "$0")/freedos.sh" "$1"
source "$(dirname "$0")/transcripts.sh"

modes=(19 18 4 6 3)
mkdir "$FD_C/EMPTY"
for mode in "${modes[@]}"; do
  fd_case 'C:\EMPTY' 'C:\QVUPGRAD.EXE'
  fd_before "C:\\PROBE.EXE SETMODE $mode"
  [[ $mode == 3 ]] && fd_before 'C:\PROBE.EXE FILL'
  fd_after "C:\\PROBE.EXE MODE C:\\R\\MODE$mode.BIN"
  fd_after "C:\\PROBE.EXE DUMP C:\\R\\SCREEN$mode.BIN"
done
fd_boot

for n in "${!modes[@]}"; do
  mode=${modes[n]}
  fd_expect_output $((n + 1)) "$FD_MISSING"
  left=$(od -An -tu1 "$FD_AFTER/R/MODE$mode.BIN" | tr -d ' ')
  [[ "$left" == 3 ]] || fd_fail "a run begun in mode $mode left mode $left"
  # Cursor row and column, rows, columns; then every cell a blank in attribute 07h.
  facts=$(head -c 4 "$FD_AFTER/R/SCREEN$mode.BIN" | od -An -tu1 | tr -s ' ')
  [[ "$facts" == " 0 0 25 80" ]] || fd_fail "after mode $mode: cursor, rows, columns $facts"
  others=$(tail -c +5 "$FD_AFTER/R/SCREEN$mode.BIN" | od -An -v -tx2 -w2 | grep -vc ' 0720$' || true)
  ((others == 0)) || fd_fail "after mode $mode: $others cells are not a blank in light grey on black"
done
fd_report
