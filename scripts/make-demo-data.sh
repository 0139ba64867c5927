#!/usr/bin/env bash
# Writes a sample version 1.2 data file, QUORVANE.CHP (1380 bytes), into the folder given.
set -euo pipefail
folder=${1:?usage: make-demo-data.sh FOLDER}

text() { printf '%-*.*s' "$2" "$2" "$1"; }        # a fixed-width text, padded with spaces
bytes() { printf "$(printf '\\x%s' "$@")"; }      # raw bytes given in hex
word() { bytes "$(printf '%02x' $(($1 & 255)))" "$(printf '%02x' $(($1 >> 8)))"; }

{
  text "Ada Quorvane" 30             # TextA
  bytes 00 00 00 00 00 4a 93 40      # NumberA: 1234.5 as an IEEE double
  text "LEVEL 3" 10                  # ShortTextA
  word 7                             # MidWord
  text "The Northern Reach" 30       # TextB
  bytes 00 00 00 00 00 00 f0 3f      # NumberB: 1.0
  text "SAVE 12" 10                  # ShortTextB
  for slot in $(seq 0 31); do word $((slot * 3)); done                  # SlotWords
  for slot in $(seq 0 31); do text "Slot $slot entry" 30; done          # SlotTexts
  for slot in $(seq 0 31); do bytes 00 00 00 00 00 00 00 00; done       # SlotNumbers
  word 1994                          # TailWord
} > "$folder/QUORVANE.CHP"
