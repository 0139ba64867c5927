#!/usr/bin/env bash
# Counts the SFTP requests that one upgrade sends to an sshfs server, against the static build
# of minimal.c on the same mount: on a network file system each request is a round trip. On
# demand only: not part of the test suite, and it asserts nothing.
#
#   bench/sshfs_requests.sh [RUNS]
#
# The server is OpenSSH's own sftp-server, which logs every request it answers; sshfs starts
# it through a command of the bench's own in place of ssh, so no network and no login are
# involved, and the requests are those that sshfs would send to a NAS. Each run is made on a
# mount of its own, made after the data file was laid on the server's side: no cache of sshfs
# or of the kernel outlives a run. The requests counted are those of the whole mount, up to the
# end of the unmount that follows the run (a file's close reaches the server only as the kernel
# lets go of it); those of a mount in which only `true` runs are counted too, as what the
# mount itself costs, and taken off. RUNS (5) runs of each program, alternating; the median,
# the least and the most of each, and by kind of request for the first run of each.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
unset TERM

server=/usr/lib/openssh/sftp-server
for tool in sshfs fusermount3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 0; }
done
[[ -x $server ]] || { echo "skipped: $server is not installed (openssh-sftp-server)"; exit 0; }
[[ -r /dev/fuse && -w /dev/fuse ]] || { echo "skipped: /dev/fuse cannot be opened here"; exit 0; }

(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release -j 6 >/dev/null)
utility="$root/build/release/src/quorvane-upgrade"
work=$(mktemp -d /tmp/quorvane-sshfs.XXXXXX)
served="$work/served"
mounted="$work/mounted"
log="$work/server.log"
cleanup() {
  if mountpoint -q "$mounted"; then fusermount3 -u -z "$mounted"; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$served" "$mounted"
cc -O2 -static -o "$work/minimal" "$root/bench/minimal.c"
cat >"$work/serve" <<EOF
#!/bin/sh
exec $server -e -l DEBUG3 2>>"$log"
EOF
chmod +x "$work/serve"

# The requests of one run of PROGRAM in the mount, one kind a line ("lstat", "open", ...).
requests_of_run() {
  local program=$1
  rm -f "$served/QUORVANE.CHP" "$served/QUORVANE.OLD"
  [[ $program == true ]] || "$root/scripts/make-demo-data.sh" "$served"
  : >"$log"
  sshfs -f -o ssh_command="$work/serve" "localhost:$served" "$mounted" &
  local client=$!
  until mountpoint -q "$mounted"; do
    kill -0 "$client" 2>/dev/null || { echo "sshfs could not mount" >&2; exit 1; }
    sleep 0.02
  done
  (cd "$mounted" && "$program" >/dev/null)
  # sshfs ends once the unmount has reached it, every close sent.
  fusermount3 -u "$mounted"
  wait "$client"
  if [[ $program != true && ! -e "$served/QUORVANE.OLD" ]]; then
    echo "$program did not upgrade on sshfs" >&2
    exit 1
  fi
  { grep -oE '^debug[0-9]: request [0-9]+: [a-z@.-]+' "$log" || true; } |
    awk '$4 != "sent" { print $4 }'
}

summary() {
  local name=$1
  shift
  local -a counts=("$@")
  local sorted
  sorted=$(printf '%s\n' "${counts[@]}" | sort -n)
  printf '  %-16s median %4d   least %4d   most %4d\n' "$name" \
    "$(sed -n "$(((${#counts[@]} + 1) / 2))p" <<<"$sorted")" "$(head -n 1 <<<"$sorted")" \
    "$(tail -n 1 <<<"$sorted")"
}

declare -a utility_counts minimal_counts mount_counts
for ((i = 0; i < runs; ++i)); do
  for turn in $((i % 2)) $((1 - i % 2)); do
    if ((turn == 0)); then
      requests_of_run "$utility" >"$work/utility.$i"
      utility_counts+=("$(wc -l <"$work/utility.$i")")
    else
      requests_of_run "$work/minimal" >"$work/minimal.$i"
      minimal_counts+=("$(wc -l <"$work/minimal.$i")")
    fi
  done
  requests_of_run true >"$work/mount.$i"
  mount_counts+=("$(wc -l <"$work/mount.$i")")
done

echo "SFTP requests of one upgrade on sshfs, $runs runs each (goal: utility at most 1.3 x minimal)"
summary quorvane-upgrade "${utility_counts[@]}"
summary minimal "${minimal_counts[@]}"
summary "mount alone" "${mount_counts[@]}"
median_of() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
u=$(median_of "${utility_counts[@]}")
m=$(median_of "${minimal_counts[@]}")
o=$(median_of "${mount_counts[@]}")
awk -v u="$u" -v m="$m" -v o="$o" 'BEGIN {
  printf "  the runs alone (the mount taken off): utility %d, minimal %d\n", u - o, m - o
  printf "  ratio, utility / minimal, the runs alone: %.2f\n", (u - o) / (m - o) }'
echo "  By kind, in the first run of each (utility, minimal):"
sort "$work/utility.0" | uniq -c | awk '{ print $2, $1 }' >"$work/kinds.1"
sort "$work/minimal.0" | uniq -c | awk '{ print $2, $1 }' >"$work/kinds.2"
awk '
  FNR == 1 { ++column }
  { count[$1, column] = $2; seen[$1] }
  END { for (kind in seen) printf "  %-16s %6d %6d\n", kind, count[kind, 1], count[kind, 2] }
' "$work/kinds.1" "$work/kinds.2" | LC_ALL=C sort
