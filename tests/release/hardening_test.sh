#!/usr/bin/env bash
# The release binary carries Debian's hardening: its relocations are all applied at start-up
# (BIND_NOW) and then read-only (a GNU_RELRO segment); the program's own functions that keep an
# array on the stack check a canary before they return (a call of __stack_chk_fail); and the C
# library's calls whose buffer sizes the compiler knows go through their checked forms
# (__*_chk). The C library linked in has its own canaries and checks, so only calls made from
# the program's own functions (namespace quorvane, and main) count. Needs the symbol table: the
# binary as built, not as packaged.
set -euo pipefail
utility=${1:?usage: hardening_test.sh RELEASE_UTILITY}

fail() { echo "FAIL: $*"; exit 1; }

dynamic=$(readelf -dW "$utility")
grep -qE '\(FLAGS\) +.*BIND_NOW' <<<"$dynamic" || fail "$utility has no BIND_NOW flag"
grep -qE '\(FLAGS_1\) +Flags: .*NOW' <<<"$dynamic" || fail "$utility has no NOW in FLAGS_1"
grep -q 'GNU_RELRO' <<<"$(readelf -lW "$utility")" || fail "$utility has no GNU_RELRO segment"
echo "BIND_NOW and a GNU_RELRO segment"

grep -q '_ZN8quorvane' <<<"$(readelf -sW "$utility")" ||
  fail "$utility has no symbols of the program's own functions"
# Each of the program's own functions that calls FUNCTION, by name.
own_callers_of() {
  objdump -d --no-show-raw-insn -C "$utility" |
    awk -v callee="$1" '/^[0-9a-f]+ <.*>:$/ { function_name = $0 }
      $0 ~ ("call +[0-9a-f]+ <" callee ">") && function_name ~ /<(quorvane::|main>)/ { print function_name }' |
    sort -u
}
guarded=$(own_callers_of __stack_chk_fail | wc -l)
((guarded > 0)) || fail "no function of the program's own checks a stack canary"
checked=$(own_callers_of '__[a-z_]+_chk')
[[ -n "$checked" ]] || fail "no function of the program's own calls a checked (fortified) C library function"
echo "stack canaries in $guarded of the program's own functions; checked calls in $(wc -l <<<"$checked")"
