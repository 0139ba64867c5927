#!/usr/bin/env bash
# README.TXT's recovery and batch files on FreeDOS's own COMMAND.COM, typed as they stand there:
# for each folder an interrupted or muddled upgrade leaves, --check's line, then the steps that
# README.TXT gives for that line, then --check again; and ALL.BAT, with the test's directories in
# its FOR loop, over a ready, a not ready and a further ready directory: it stops at the second
# and leaves the third alone, and once the second is mended a second pass does the rest. The
# data the user meant to keep must survive each.
#   readme_test.sh DOS_BUILD_DIR README.TXT
source "$(dirname "$0")/freedos.sh" "$1"
source "$(dirname "$0")/transcripts.sh"
readme=${2:?usage: readme_test.sh DOS_BUILD_DIR README.TXT}

# The lines of the first block indented by INDENT blanks after the first line that holds TEXT,
# without the indent; an entry that starts with a quote before the block ends the search.
readme_block() {
  tr -d '\r' <"$readme" | awk -v text="$1" -v indent="$2" '
    BEGIN { blanks = sprintf("%" indent "s", "") }
    !found { if (index($0, text)) found = 1; next }
    in_block && substr($0, 1, indent) == blanks && substr($0, indent + 1, 1) != " " {
      print substr($0, indent + 1); next }
    in_block { exit }
    substr($0, 1, indent) == blanks && substr($0, indent + 1, 1) != " " {
      in_block = 1; print substr($0, indent + 1); next }
    /^"/ { exit }'
}
crlf() { sed 's/$/\r/'; }

fd_record "$FD_SCRATCH/data"
fd_record "$FD_SCRATCH/stale"
fd_converted "$FD_SCRATCH/data" "$FD_TODAY" >"$FD_SCRATCH/upgraded"
head -c 700 "$FD_SCRATCH/upgraded" >"$FD_SCRATCH/unfinished"
perl -0777 -pe 'substr($_, 200, 60) =~ tr/\x00-\xff/\x5a-\xff\x00-\x59/' \
  "$FD_SCRATCH/upgraded" >"$FD_SCRATCH/changed"

folders=(RENAMED EMPTY HALF STALE CHANGED)
anchors=(
  'not ready: interrupted: QUORVANE.CHP file not found, but QUORVANE.OLD is there'
  'not ready: interrupted: QUORVANE.CHP is an unfinished new file beside QUORVANE.OLD'
  'not ready: interrupted: QUORVANE.CHP is an unfinished new file beside QUORVANE.OLD'
  'not ready: stale-backup: QUORVANE.OLD already exists, a stale backup beside'
  'not ready: other-backup: QUORVANE.OLD already exists, and QUORVANE.CHP'
)
for folder in "${folders[@]}"; do mkdir "$FD_C/$folder"; done
cp "$FD_SCRATCH/data" "$FD_C/RENAMED/QUORVANE.OLD"
: >"$FD_C/EMPTY/QUORVANE.CHP"
cp "$FD_SCRATCH/data" "$FD_C/EMPTY/QUORVANE.OLD"
cp "$FD_SCRATCH/unfinished" "$FD_C/HALF/QUORVANE.CHP"
cp "$FD_SCRATCH/data" "$FD_C/HALF/QUORVANE.OLD"
cp "$FD_SCRATCH/data" "$FD_C/STALE/QUORVANE.CHP"
cp "$FD_SCRATCH/stale" "$FD_C/STALE/QUORVANE.OLD"
cp "$FD_SCRATCH/changed" "$FD_C/CHANGED/QUORVANE.CHP"
cp "$FD_SCRATCH/data" "$FD_C/CHANGED/QUORVANE.OLD"

readme_block 'UPGRADE.BAT, for one directory' 4 | crlf >"$FD_C/UPGRADE.BAT"
readme_block 'ALL.BAT upgrades' 4 | sed 's/IN ([^)]*)/IN (C:\\Q1 C:\\Q2 C:\\Q3)/' | crlf >"$FD_C/ALL.BAT"
grep -q 'IN (C:\\Q1 C:\\Q2 C:\\Q3) DO CALL UPGRADE.BAT' "$FD_C/ALL.BAT" ||
  { echo "FAIL: README.TXT's ALL.BAT has no FOR loop over directories"; exit 1; }
for q in Q1 Q2 Q3; do mkdir "$FD_C/$q"; cp "$FD_SCRATCH/data" "$FD_C/$q/QUORVANE.CHP"; done
cp "$FD_SCRATCH/stale" "$FD_C/Q2/QUORVANE.OLD"

fd_first 'PATH C:\;A:\'
for folder in "${folders[@]}"; do fd_case "C:\\$folder" 'C:\QVUPGRAD.EXE --check'; done
for n in "${!folders[@]}"; do
  fd_case "C:\\${folders[n]}" 'C:\QVUPGRAD.EXE --check'
  while IFS= read -r command; do fd_before "$command"; done < <(readme_block "\"${anchors[n]}\"" 8)
done
fd_case 'C:\' 'ECHO'
fd_before 'CALL ALL.BAT'
fd_after 'ECHO [%QVSTOP%] > C:\R\STOP1.TXT'
fd_after 'DIR /B C:\Q3 > C:\R\Q3.TXT'
fd_case 'C:\Q2' 'ECHO'
fd_before 'MD C:\KEPT'
fd_before 'COPY QUORVANE.OLD C:\KEPT'
fd_before 'DEL QUORVANE.OLD'
fd_case 'C:\' 'ECHO'
fd_before 'CALL ALL.BAT'
fd_after 'ECHO [%QVSTOP%] > C:\R\STOP2.TXT'
fd_boot

for n in "${!folders[@]}"; do
  line=$(fd_output $((n + 1)))
  [[ "$line" == "${anchors[n]}"* ]] ||
    fd_fail "${folders[n]}: --check said '$line', which README.TXT's entry '${anchors[n]}' is not for"
done
for folder in RENAMED EMPTY HALF STALE; do
  fd_expect_same_file "$folder/QUORVANE.OLD" "$FD_SCRATCH/data"
  fd_expect_same_file "$folder/QUORVANE.CHP" "$FD_SCRATCH/upgraded"
done
for n in 6 7 8 9; do fd_expect_status "$n" 3; done
fd_expect_same_file QVSTALE/QUORVANE.OLD "$FD_SCRATCH/stale"
fd_expect_same_file CHANGED/QUORVANE.CHP "$FD_SCRATCH/changed"
fd_expect_same_file CHANGED/QUORVANE.OLD "$FD_SCRATCH/data"
cmp -s "$FD_AFTER/R/O10.TXT" "$FD_AFTER/R/O5.TXT" || fd_fail "CHANGED's check changed: $(fd_output 10)"

# ECHO writes the blank before the > too.
stop1=$(tr -d '\r\n ' <"$FD_AFTER/R/STOP1.TXT") stop2=$(tr -d '\r\n ' <"$FD_AFTER/R/STOP2.TXT")
[[ "$stop1" == '[C:\Q2]' ]] || fd_fail "the first pass of ALL.BAT stopped at '$stop1', not C:\\Q2"
[[ "$(tr -d '\r ' <"$FD_AFTER/R/Q3.TXT" | grep -v '^$')" == QUORVANE.CHP ]] ||
  fd_fail "the first pass of ALL.BAT went on past C:\\Q2 into C:\\Q3"
[[ "$stop2" == '[]' ]] || fd_fail "the second pass of ALL.BAT stopped at '$stop2'"
for q in Q1 Q2 Q3; do
  fd_expect_same_file "$q/QUORVANE.OLD" "$FD_SCRATCH/data"
  fd_expect_same_file "$q/QUORVANE.CHP" "$FD_SCRATCH/upgraded"
done
fd_expect_same_file KEPT/QUORVANE.OLD "$FD_SCRATCH/stale"
fd_report
