#!/usr/bin/env bash
# The packages are reproducible: the tree is copied to two folders of different paths and the
# .deb and the .tar.gz are built in each (the package-linux workflow, as the README gives it),
# and the Windows .zip (its program alone, without the tests), with a different umask and time
# zone, hours apart in what the clock says (the second build under faketime); both builds give
# the same bytes, and every file in them carries the time of the last commit. Needs a git
# checkout (skipped, exit status 77, without one); without mingw-w64 the .zip is left out, and
# the test says so and ends with exit status 77 after the rest.
set -euo pipefail
source=${1:?usage: reproducible_test.sh SOURCE_DIR}

fail() { echo "FAIL: $*"; exit 1; }
epoch=$(git -C "$source" log -1 --format=%ct 2>/dev/null) || {
  echo "SKIPPED: $source is not a git checkout, so there is no last commit to date the packages by"
  exit 77
}
# The copies are not checkouts of their own; git is pointed at this one's repository.
git_dir=$(git -C "$source" rev-parse --absolute-git-dir)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
copies=("$scratch/a" "$scratch/a longer path/with more/folders/b")
zones=(UTC Pacific/Chatham)
masks=(0022 0002)
clocks=("" "+3h")
windows=$(type -P x86_64-w64-mingw32-g++-posix || true)
for i in 0 1; do
  copy=${copies[$i]}
  mkdir -p "$copy"
  (cd "$source" && git ls-files -z --cached --others --exclude-standard |
    tar --null --files-from=- --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$copy"
  rm -rf "$copy/build"
  clock=()
  if [[ -n ${clocks[$i]} ]] && command -v faketime >/dev/null; then clock=(faketime -f "${clocks[$i]}"); fi
  (cd "$copy" && umask "${masks[$i]}" &&
    env -u SOURCE_DATE_EPOCH GIT_DIR="$git_dir" TZ="${zones[$i]}" "${clock[@]}" \
      cmake --workflow --preset package-linux) > "$scratch/build-$i.log" 2>&1 ||
    fail "the packages did not build in $copy: $(tail -20 "$scratch/build-$i.log")"
  if [[ -n $windows ]]; then
    (cd "$copy" && umask "${masks[$i]}" &&
      env -u SOURCE_DATE_EPOCH GIT_DIR="$git_dir" TZ="${zones[$i]}" "${clock[@]}" sh -c \
        'cmake --preset windows -DBUILD_TESTING=OFF && cmake --build --preset windows && cpack --preset windows') \
      > "$scratch/windows-$i.log" 2>&1 ||
      fail "the .zip did not build in $copy: $(tail -20 "$scratch/windows-$i.log")"
  fi
done

stamp=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
for name in quorvane-upgrade_*_amd64.deb quorvane-upgrade-*-Linux.tar.gz; do
  first=$(echo "${copies[0]}"/build/release/$name)
  second=$(echo "${copies[1]}"/build/release/$name)
  [[ -f "$first" && -f "$second" ]] || fail "no $name in both builds"
  cmp "$first" "$second" || fail "$name differs between the two builds"
  if [[ $name == *.deb ]]; then
    listing=$(dpkg-deb --fsys-tarfile "$first" | TZ=UTC tar -tv --full-time)
  else
    listing=$(TZ=UTC tar -tvzf "$first" --full-time)
  fi
  other=$(grep -v -F " $stamp " <<<"$listing" || true)
  [[ -z "$other" ]] || fail "$name has files not dated by the last commit ($stamp): $other"
  echo "$(basename "$first"): the same bytes from both builds, every file dated $stamp"
done

if [[ -z $windows ]]; then
  echo "SKIPPED: the Windows .zip, for want of mingw-w64 (x86_64-w64-mingw32-g++-posix)"
  exit 77
fi
name=quorvane-upgrade-*-windows-x86_64.zip
first=$(echo "${copies[0]}"/build/windows/$name)
second=$(echo "${copies[1]}"/build/windows/$name)
[[ -f "$first" && -f "$second" ]] || fail "no $name in both builds"
cmp "$first" "$second" || fail "$name differs between the two builds"
# zipinfo -T: each entry's time as yyyymmdd.hhmmss, as the .zip keeps it.
zip_stamp=$(TZ=UTC date -d "@$epoch" '+%Y%m%d.%H%M%S')
other=$(zipinfo -T "$first" | awk -v stamp="$zip_stamp" 'NF >= 9 && $1 ~ /^[-d]/ && $7 != stamp' || true)
[[ -z "$other" ]] || fail "$name has entries not dated by the last commit ($zip_stamp): $other"
echo "$(basename "$first"): the same bytes from both builds, every entry dated $zip_stamp (UTC)"
