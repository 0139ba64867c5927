#!/usr/bin/env bash
# The Ansible example against scratch folders on localhost (connection local): check mode first
# (it reports what would change and changes nothing), the first run, a second run that changes
# nothing and fails nothing, and a folder that is not ready, which fails with the utility's line.
# Usage: ansible_test.sh EXAMPLE_DIRECTORY PATH_OF_quorvane-upgrade
set -uo pipefail
example=$1
utility=$2
command -v ansible-playbook > /dev/null || { echo "ansible-playbook (ansible-core) is not installed"; exit 77; }
export ASAN_OPTIONS=detect_leaks=0

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cd "$root" && touch ansible.cfg
export ANSIBLE_CONFIG=$root/ansible.cfg ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0
export ANSIBLE_LOCAL_TEMP=$root/ansible-local ANSIBLE_REMOTE_TEMP=$root/ansible-remote
export ANSIBLE_HOME=$root/ansible-home
printf '[quorvane]\nlocalhost ansible_connection=local ansible_python_interpreter=%s\n' \
  "$(command -v python3)" > "$root/inventory"
play() {
  ansible-playbook -i "$root/inventory" "$example/upgrade-quorvane.yml" \
    -e "{\"quorvane_roots\": [\"$root/srv\"], \"quorvane_upgrade\": \"$utility\"}" "$@" 2>&1
}
recap() { grep -E '^localhost +:' <<< "$1"; }
state() { (cd "$root" && find srv -type f -print0 | sort -z | xargs -0 sha256sum); }
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

sites=(one two three/deeper)
for site in "${sites[@]}"; do
  mkdir -p "$root/srv/$site"
  head -c 1380 /dev/urandom > "$root/srv/$site/QUORVANE.CHP"
  cp "$root/srv/$site/QUORVANE.CHP" "$root/original-${site//\//-}"
done
# Upgraded before: --check says done, and the play leaves it alone from the start.
mkdir -p "$root/srv/before"
head -c 1380 /dev/urandom > "$root/srv/before/QUORVANE.CHP"
(cd "$root/srv/before" && "$utility" > /dev/null)

before=$(state)
output=$(play --check); status=$?
[[ $status == 0 ]] || fail "check mode: status $status: $output"
[[ $(state) == "$before" ]] || fail "check mode changed files"
recap "$output" | grep -q 'changed=1 .*failed=0' || fail "check mode: $(recap "$output")"
for site in "${sites[@]}"; do
  grep -q "^changed: \[localhost\] => (item=$root/srv/$site)" <<< "$output" ||
    fail "check mode does not say that $site would change: $output"
done
grep -q "changed: \[localhost\] => (item=$root/srv/before)" <<< "$output" &&
  fail "check mode says the upgraded folder would change"

output=$(play); status=$?
[[ $status == 0 ]] || fail "first run: status $status: $output"
recap "$output" | grep -q 'changed=1 .*failed=0' || fail "first run: $(recap "$output")"
for site in "${sites[@]}"; do
  folder=$root/srv/$site
  cmp -s "$folder/QUORVANE.OLD" "$root/original-${site//\//-}" || fail "$site: QUORVANE.OLD is not the old file"
  [[ $(stat -c %s "$folder/QUORVANE.CHP") == 1382 ]] || fail "$site: QUORVANE.CHP is not 1382 bytes"
  printf 'Quorvane v1.2 to 1.4 update utility. Copyright (c) the Quorvane developers.\r\n\r\nRenaming QUORVANE.CHP to QUORVANE.OLD\r\n\r\nUpdating QUORVANE.CHP v1.2 to v1.4\r\n\r\nFile conversion complete...\r\n' |
    cmp -s - "$folder/upgrade.log" || fail "$site: upgrade.log is not the transcript"
  [[ $("$utility" --check "$folder") == "done: "* ]] || fail "$site: not done after the first run"
done
[[ -e $root/srv/before/upgrade.log ]] && fail "the folder upgraded before was upgraded again"

before=$(state)
output=$(play); status=$?
[[ $status == 0 ]] || fail "second run: status $status: $output"
recap "$output" | grep -q 'changed=0 .*failed=0' || fail "second run: $(recap "$output")"
[[ $(state) == "$before" ]] || fail "second run changed files"

# A stale backup beside a version 1.2 data file: the play fails on it with the utility's own
# line, and this host's ready folder is left for the run after the mending.
mkdir -p "$root/srv/blocked" "$root/srv/later"
head -c 1380 /dev/urandom > "$root/srv/blocked/QUORVANE.CHP"
head -c 1380 /dev/urandom > "$root/srv/blocked/QUORVANE.OLD"
head -c 1380 /dev/urandom > "$root/srv/later/QUORVANE.CHP"
before=$(state)
output=$(play); status=$?
[[ $status != 0 ]] || fail "blocked run: status 0: $output"
recap "$output" | grep -q 'failed=1' || fail "blocked run: $(recap "$output")"
grep -q '"stdout": "not ready: stale-backup: QUORVANE.OLD already exists, a stale backup' <<< "$output" ||
  fail "blocked run does not show the utility's line: $output"
[[ $(state) == "$before" ]] || fail "blocked run changed files"

mv "$root/srv/blocked/QUORVANE.OLD" "$root/stale-backup"
output=$(play); status=$?
[[ $status == 0 ]] || fail "mended run: status $status: $output"
[[ -f $root/srv/blocked/QUORVANE.OLD && -f $root/srv/later/QUORVANE.OLD ]] ||
  fail "mended run did not upgrade the two folders: $output"

((failures == 0)) && echo "the Ansible example: check mode, two runs, a blocked folder as described"
exit $((failures > 0))
