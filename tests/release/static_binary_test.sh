#!/usr/bin/env bash
# The release binary needs no shared library: it has no program interpreter and no NEEDED
# entry, and it upgrades a sample data file in a chroot that holds nothing but the binary and
# the sample (no C library, no dynamic loader, no /dev, no /etc). The chroot needs root; without
# it (or where root may not chroot) that part is skipped, with exit status 77, after the checks
# of the ELF headers.
set -euo pipefail
utility=${1:?usage: static_binary_test.sh RELEASE_UTILITY DEMO_DATA_SCRIPT}
make_demo_data=${2:?usage: static_binary_test.sh RELEASE_UTILITY DEMO_DATA_SCRIPT}

fail() { echo "FAIL: $*"; exit 1; }

[[ -x "$utility" ]] || fail "$utility is not an executable file"
headers=$(readelf -hW "$utility" 2>/dev/null) || fail "$utility is not an ELF file"
grep -q 'Machine: *Advanced Micro Devices X86-64' <<<"$headers" || fail "$utility is not an x86-64 binary"
segments=$(readelf -lW "$utility")
if grep -q 'INTERP' <<<"$segments"; then
  fail "$utility has a program interpreter: $(grep -o 'Requesting program interpreter: [^]]*' <<<"$segments")"
fi
dynamic=$(readelf -dW "$utility")
if grep -q '(NEEDED)' <<<"$dynamic"; then
  fail "$utility needs shared libraries: $(grep '(NEEDED)' <<<"$dynamic" | grep -o '\[.*\]' | tr '\n' ' ')"
fi
echo "no program interpreter and no NEEDED entry ($(grep -o 'Type: *[A-Z]*' <<<"$headers" | tr -s ' '))"

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIPPED: running the binary in a chroot needs root"
  exit 77
fi

chroot=$(PATH="$PATH:/usr/sbin:/sbin" type -P chroot) || fail "no chroot command"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# First the harness itself: a dynamically linked program cannot start in such a chroot.
control=$(type -P true)
if readelf -lW "$control" | grep -q 'INTERP'; then
  mkdir "$scratch/control-root"
  cp "$control" "$scratch/control-root/true"
  if "$chroot" "$scratch/control-root" /true 2>/dev/null; then
    fail "the dynamically linked $control ran in an empty chroot, so the chroot shows nothing"
  fi
fi

# The chroot: an empty folder with the binary and a sample version 1.2 data file. chroot runs
# the binary in its root folder, which holds the data file.
mkdir "$scratch/root"
cp "$utility" "$scratch/root/quorvane-upgrade"
"$make_demo_data" "$scratch/root"
cp "$scratch/root/QUORVANE.CHP" "$scratch/original"

status=0
env -i "$chroot" "$scratch/root" /quorvane-upgrade > "$scratch/transcript" 2> "$scratch/errors" </dev/null || status=$?
if [[ $status -eq 125 ]] && grep -q 'cannot change root' "$scratch/errors"; then
  echo "SKIPPED: this root may not chroot: $(cat "$scratch/errors")"
  exit 77
fi
[[ $status -eq 0 ]] || fail "exit status $status in the chroot; standard error: $(cat "$scratch/errors")"
printf '%s\r\n' \
  "Quorvane v1.2 to 1.4 update utility. Copyright (c) the Quorvane developers." "" \
  "Renaming QUORVANE.CHP to QUORVANE.OLD" "" "Updating QUORVANE.CHP v1.2 to v1.4" "" \
  "File conversion complete..." > "$scratch/expected"
cmp "$scratch/transcript" "$scratch/expected" || fail "the transcript differs: $(od -c "$scratch/transcript")"
[[ ! -s "$scratch/errors" ]] || fail "standard error was not empty: $(cat "$scratch/errors")"
cmp "$scratch/root/QUORVANE.OLD" "$scratch/original" || fail "QUORVANE.OLD is not the version 1.2 file"
size=$(stat -c %s "$scratch/root/QUORVANE.CHP")
[[ $size -eq 1382 ]] || fail "the new QUORVANE.CHP has $size bytes, not 1382"
left=$(find "$scratch/root" -mindepth 1 -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')
[[ "$left" == "QUORVANE.CHP QUORVANE.OLD quorvane-upgrade " ]] || fail "the chroot holds: $left"
echo "upgraded the sample in a chroot that holds only the binary: transcript, exit status 0, 1382 bytes"
