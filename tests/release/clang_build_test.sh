#!/usr/bin/env bash
# A release build with clang (CC=clang CXX=clang++, as a distribution may choose) configures,
# builds and installs: the installed binary was compiled by clang, is hardened and static,
# upgrades a sample data file, and the notices of the libraries linked into it are installed
# beside it, found without the GCC version in any path. Skipped (exit status 77) without clang.
set -euo pipefail
usage="usage: clang_build_test.sh SOURCE_DIR DEMO_DATA_SCRIPT"
source=${1:?$usage}
make_demo_data=${2:?$usage}

fail() { echo "FAIL: $*"; exit 1; }
contains() { grep -qF -- "$2" "$1" || fail "$1 lacks: $2"; }
command -v clang++ >/dev/null || { echo "SKIPPED: clang++ is not installed"; exit 77; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
{
  CC=clang CXX=clang++ cmake -S "$source" -B "$scratch/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF &&
    cmake --build "$scratch/build" -j 4 &&
    cmake --install "$scratch/build" --prefix "$scratch/root"
} > "$scratch/build.log" 2>&1 || fail "the clang build did not configure, build and install: $(tail -30 "$scratch/build.log")"

utility=$scratch/root/bin/quorvane-upgrade
[[ -x "$utility" ]] || fail "nothing installed as bin/quorvane-upgrade"
# The installed binary carries no compiler's name (.comment is stripped from it); the objects it
# was linked from do.
object=$(find "$scratch/build/src" -name 'upgrade_run.cc.o' | head -1)
grep -q 'clang version' <<<"$(readelf -p .comment "$object")" || fail "the program was not compiled by clang"
! readelf -SW "$utility" | grep -qF ' .comment' || fail "the installed binary keeps its .comment section"
dynamic=$(readelf -dW "$utility")
grep -qE '\(FLAGS\) +.*BIND_NOW' <<<"$dynamic" || fail "the clang build has no BIND_NOW flag"
! grep -q '(NEEDED)' <<<"$dynamic" || fail "the clang build needs shared libraries"

doc=$scratch/root/share/doc/quorvane-upgrade
contains "$doc/copyright" " The GNU C Library is free software"
contains "$doc/copyright" " GCC RUNTIME LIBRARY EXCEPTION"
contains "$doc/copyright" "Andreas Gruenbacher"
contains "$doc/licenses/glibc" "GNU C Library"
contains "$doc/licenses/gcc-runtime-libraries" "GCC RUNTIME LIBRARY EXCEPTION"
contains "$doc/licenses/libacl" "Andreas Gruenbacher"
[[ -s "$scratch/root/share/man/man1/quorvane-upgrade.1.gz" ]] || fail "no manual page installed"

mkdir "$scratch/folder"
"$make_demo_data" "$scratch/folder"
cp "$scratch/folder/QUORVANE.CHP" "$scratch/original"
(cd "$scratch/folder" && env -u TERM "$utility") > "$scratch/transcript" </dev/null
printf '%s\r\n' \
  "Quorvane v1.2 to 1.4 update utility. Copyright (c) the Quorvane developers." "" \
  "Renaming QUORVANE.CHP to QUORVANE.OLD" "" "Updating QUORVANE.CHP v1.2 to v1.4" "" \
  "File conversion complete..." > "$scratch/expected"
cmp "$scratch/transcript" "$scratch/expected" || fail "the transcript differs: $(od -c "$scratch/transcript")"
cmp "$scratch/folder/QUORVANE.OLD" "$scratch/original" || fail "QUORVANE.OLD is not the version 1.2 file"
[[ $(stat -c %s "$scratch/folder/QUORVANE.CHP") -eq 1382 ]] || fail "the new QUORVANE.CHP is not 1382 bytes"
echo "clang build installed: static, BIND_NOW, the notices beside it; it upgraded the sample"
