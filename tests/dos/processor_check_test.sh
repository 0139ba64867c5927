#!/usr/bin/env bash
# What an 8086, 8088, 186 or 286 runs of a DOS program of this build before it refuses: the
# start-up from the entry point to the test that finds a 386 (processor_checked), and the
# refusal (before_386 up to its text). Read from the program's bytes with objdump as 8086 code:
# no instruction of a later processor may be among them (0Fh opcodes, 386 operand, address and
# segment prefixes, 186 and 286 opcodes), and the header's entry point must be that start-up.
#   processor_check_test.sh PROGRAM.EXE PROGRAM.EXE.map
set -euo pipefail
program=${1:?usage: processor_check_test.sh PROGRAM.EXE MAP}
map=${2:?usage: processor_check_test.sh PROGRAM.EXE MAP}
command -v objdump >/dev/null || { echo "SKIP: objdump is not installed"; exit 77; }

symbol() { local hex; hex=$(awk -v name="$1" '$2 == name && $1 ~ /^0x/ { print $1; exit }' "$map"); [[ -n $hex ]] && echo $((hex)); }
header=$(($(od -An -tu2 -j8 -N2 "$program") * 16))
entry=$(od -An -tu2 -j20 -N2 "$program" | tr -d ' ')
start=$(symbol _start) checked=$(symbol processor_checked)
refusal=$(symbol before_386) refusal_end=$(symbol needs_386)
for value in "$start" "$checked" "$refusal" "$refusal_end"; do
  [[ -n "$value" ]] || { echo "the map names no start-up check"; exit 1; }
done
[[ "$entry" == "$start" ]] || { echo "the entry point $entry is not the start-up ($start)"; exit 1; }

failed=0
check_range() {
  local listing
  listing=$(objdump -D -b binary -m i8086 --start-address=$((header + $1)) \
    --stop-address=$((header + $2)) "$program" | grep -E '^ +[0-9a-f]+:')
  [[ -n "$listing" ]] || { echo "nothing to read in $3"; failed=1; return; }
  echo "$3:"
  echo "$listing" | sed 's/^/  /'
  # The first byte after any 8086 prefix (segment overrides, LOCK, REP) names the instruction.
  while IFS=$'\t' read -r _ bytes _; do
    local opcode
    opcode=$(echo "$bytes" | tr ' ' '\n' | grep -v -E '^(26|2e|36|3e|f0|f2|f3)$' | grep -m1 .)
    case $opcode in
      0f | 6[0-9a-f] | c0 | c1 | c8 | c9)
        echo "not an 8086 instruction: $bytes"
        failed=1 ;;
    esac
  done <<<"$listing"
}
check_range "$start" "$checked" "from the entry point to the processor test"
check_range "$refusal" "$refusal_end" "the refusal"
exit "$failed"
