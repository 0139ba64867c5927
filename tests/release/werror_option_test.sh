#!/usr/bin/env bash
# Warnings are errors in the project's own code unless the build turns that off with
# -DQUORVANE_WERROR=OFF, which leaves the warnings themselves on: the compile command of the
# program's own main.cc, as the build configured by default and with the option off gives it.
set -euo pipefail
source=${1:?usage: werror_option_test.sh SOURCE_DIR}

fail() { echo "FAIL: $*"; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The compile command of src/main.cc in a build configured with the given options.
main_command() {
  local build=$scratch/build-$#
  cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "$@" > "$build.log" 2>&1 ||
    fail "configure failed: $(tail -20 "$build.log")"
  grep -F '"command"' "$build/compile_commands.json" | grep -F '/src/main.cc' ||
    fail "no compile command of src/main.cc"
}

default=$(main_command)
off=$(main_command -DQUORVANE_WERROR=OFF)
grep -q -- ' -Werror ' <<<"$default" || fail "by default main.cc is not built with -Werror: $default"
! grep -q -- '-Werror' <<<"$off" || fail "with QUORVANE_WERROR=OFF main.cc is still built with -Werror: $off"
grep -q -- ' -Wall ' <<<"$off" || fail "with QUORVANE_WERROR=OFF the warnings are gone too: $off"
echo "-Werror by default; QUORVANE_WERROR=OFF drops it and keeps the warnings"
