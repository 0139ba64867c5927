#!/usr/bin/env bash
# The Ansible example against scratch folders on localhost (connection local): the role's
# defaults give way to the inventory, host_vars/, group_vars/ and -e; check mode reports what
# would change and changes nothing; a run upgrades, a second changes nothing; a blocked folder
# fails its host with the utility's line; a failed upgrade shows its transcript; a root that is
# not there, or no installation at all, fails; two inventory names for one machine upgrade a
# shared folder once and both keep their records in the log; 200 folders take two calls.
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
python=$(command -v python3)
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
recap() { grep -E "^$1 +:" <<< "$2"; }
state() { (cd "$root" && find srv -type f -print0 | sort -z | xargs -0 sha256sum); }
transcript=$'Quorvane v1.2 to 1.4 update utility. Copyright (c) the Quorvane developers.\r\n\r\n'
transcript+=$'Renaming QUORVANE.CHP to QUORVANE.OLD\r\n\r\nUpdating QUORVANE.CHP v1.2 to v1.4\r\n\r\n'
transcript+=$'File conversion complete...\r\n'

# An inventory in $root/inv (a folder, so that host_vars/ and group_vars/ beside it count) with
# the hosts given, one line each, in the group quorvane.
inventory() {
  rm -rf "$root/inv" && mkdir -p "$root/inv/host_vars" "$root/inv/group_vars"
  { echo "[quorvane]"; for line in "$@"; do echo "$line"; done; } > "$root/inv/hosts"
}
host() { echo "$1 ansible_connection=local ansible_python_interpreter=$python quorvane_upgrade=$utility quorvane_log=$root/upgrade.log ${2:-}"; }
play() { ansible-playbook -i "$root/inv" "$example/upgrade-quorvane.yml" "$@" 2>&1; }
sites() {
  for site in "$@"; do
    mkdir -p "$root/srv/$site"
    head -c 1380 /dev/urandom > "$root/srv/$site/QUORVANE.CHP"
  done
}

# Each way of setting the search root: the role's default (/srv) never wins over it.
sites one two/deeper
for way in inventory host_vars group_vars extra; do
  rm -rf "$root/srv" && sites one two/deeper
  case $way in
    inventory) inventory "$(host localhost "quorvane_roots='[\"$root/srv\"]'")"; more=() ;;
    host_vars) inventory "$(host localhost)"; printf 'quorvane_roots: ["%s/srv"]\n' "$root" > "$root/inv/host_vars/localhost.yml"; more=() ;;
    group_vars) inventory "$(host localhost)"; printf 'quorvane_roots: ["%s/srv"]\n' "$root" > "$root/inv/group_vars/quorvane.yml"; more=() ;;
    extra) inventory "$(host localhost "quorvane_roots='[\"/nowhere\"]'")"; more=(-e "{\"quorvane_roots\": [\"$root/srv\"]}") ;;
  esac
  output=$(play "${more[@]}"); status=$?
  [[ $status == 0 ]] || fail "$way: status $status: $output"
  for site in one two/deeper; do
    [[ -f $root/srv/$site/QUORVANE.OLD ]] || fail "$way: $site was not upgraded: $output"
  done
done

# Check mode, a first run and a second.
rm -rf "$root/srv" "$root/upgrade.log"
sites one two/deeper three
inventory "$(host localhost "quorvane_roots='[\"$root/srv\"]'")"
(cd "$root/srv/three" && "$utility" > /dev/null)
before=$(state)
output=$(play --check); status=$?
[[ $status == 0 ]] || fail "check mode: status $status: $output"
[[ $(state) == "$before" ]] || fail "check mode changed files"
recap localhost "$output" | grep -q 'changed=1 .*failed=0' || fail "check mode: $(recap localhost "$output")"
grep -q "3 folders: 0 upgraded now, 1 upgraded before, 0 held by another program, 2 to be upgraded" <<< "$output" ||
  fail "check mode does not sum up: $output"
output=$(play); status=$?
[[ $status == 0 ]] || fail "first run: status $status: $output"
recap localhost "$output" | grep -q 'changed=1 .*failed=0' || fail "first run: $(recap localhost "$output")"
grep -q "3 folders: 2 upgraded now, 1 upgraded before" <<< "$output" || fail "first run does not sum up: $output"
for site in one two/deeper; do
  [[ $("$utility" --check "$root/srv/$site") == "done: "* ]] || fail "$site: not done after the first run"
done
before=$(state)
output=$(play); status=$?
[[ $status == 0 ]] || fail "second run: status $status: $output"
recap localhost "$output" | grep -q 'changed=0 .*failed=0' || fail "second run: $(recap localhost "$output")"
[[ $(state) == "$before" ]] || fail "second run changed files"
grep -qE "status 0 $root/srv/one"$'\r''?$' "$root/upgrade.log" || fail "the log has no record of the upgrade: $(cat "$root/upgrade.log")"

# A stale backup blocks its host: nothing of it is upgraded, and the utility's line is shown.
sites blocked later
head -c 1380 /dev/urandom > "$root/srv/blocked/QUORVANE.OLD"
before=$(state)
output=$(play); status=$?
[[ $status != 0 ]] || fail "blocked run: status 0: $output"
grep -q "not ready: $root/srv/blocked: stale-backup: QUORVANE.OLD already exists" <<< "$output" ||
  fail "blocked run does not show the utility's line: $output"
[[ $(state) == "$before" ]] || fail "blocked run changed files"
mv "$root/srv/blocked/QUORVANE.OLD" "$root/stale-backup"
output=$(play); status=$?
[[ $status == 0 && -f $root/srv/blocked/QUORVANE.OLD && -f $root/srv/later/QUORVANE.OLD ]] ||
  fail "mended run did not upgrade the two folders: $output"

# A failed upgrade (the data file turns into a link between the check and the upgrade, as a
# program of the test does) shows its transcript in the task's output.
rm -rf "$root/srv" && sites gone
cat > "$root/tricky" <<TRICK
#!/usr/bin/env bash
if [[ \$1 != --check ]]; then
  mv "$root/srv/gone/QUORVANE.CHP" "$root/srv/gone/data" && ln -s data "$root/srv/gone/QUORVANE.CHP"
fi
exec "$utility" "\$@"
TRICK
chmod +x "$root/tricky"
inventory "$(host localhost "quorvane_roots='[\"$root/srv\"]' quorvane_upgrade=$root/tricky")"
output=$(play); status=$?
[[ $status != 0 ]] || fail "failed upgrade: status 0: $output"
grep -q 'QUORVANE.CHP is a symbolic link to data' <<< "$output" || fail "failed upgrade shows no transcript: $output"

# A root that is not there, and a host with no installation, fail unless that is allowed.
inventory "$(host localhost "quorvane_roots='[\"$root/nowhere\"]'")"
output=$(play); status=$?
[[ $status != 0 ]] || fail "a missing root succeeded: $output"
mkdir -p "$root/empty"
inventory "$(host localhost "quorvane_roots='[\"$root/empty\"]'")"
output=$(play); status=$?
[[ $status != 0 ]] || fail "no installation succeeded: $output"
output=$(play -e quorvane_none_found_is_ok=true); status=$?
[[ $status == 0 ]] || fail "no installation, allowed: status $status: $output"

# Two inventory names for this one machine, both with the same folder, at the same time: it is
# upgraded once, and the log keeps the records of both whole.
rm -rf "$root/srv" "$root/upgrade.log" && sites shared
cp "$root/srv/shared/QUORVANE.CHP" "$root/original"
inventory "$(host first "quorvane_roots='[\"$root/srv\"]'")" "$(host second "quorvane_roots='[\"$root/srv\"]'")"
output=$(play -f 2); status=$?
[[ $status == 0 ]] || fail "two names: status $status: $output"
changed=$(grep -cE '^(first|second) +:.* changed=1 ' <<< "$output")
[[ $changed == 1 ]] || fail "two names: $changed hosts changed the shared folder: $output"
cmp -s "$root/srv/shared/QUORVANE.OLD" "$root/original" || fail "two names: the backup is not the old file"
records=$(grep -cE "^[0-9-]+ [0-9:]+ status [0-9] $root/srv/shared"$'\r''?$' "$root/upgrade.log")
[[ $records -ge 3 ]] || fail "two names: $records records in the log: $(cat "$root/upgrade.log")"
[[ $(grep -c 'File conversion complete' "$root/upgrade.log") == 1 ]] || fail "two names: the log: $(cat "$root/upgrade.log")"

# 200 folders: one check and one upgrade call for all of them.
rm -rf "$root/srv" && for i in $(seq 1 200); do sites "many/$i"; done
inventory "$(host localhost "quorvane_roots='[\"$root/srv\"]'")"
start=$(date +%s%N)
output=$(play); status=$?
echo "200 folders upgraded in $((($(date +%s%N) - start) / 1000000)) ms"
[[ $status == 0 ]] || fail "200 folders: status $status: $output"
grep -q "200 folders: 200 upgraded now" <<< "$output" || fail "200 folders: $output"

((failures == 0)) && echo "the Ansible example: every way of setting the root, check mode, runs, failures, two names, 200 folders"
exit $((failures > 0))
