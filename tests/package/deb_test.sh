#!/usr/bin/env bash
# Unpacks the .deb into a scratch root, runs the installed utility on a sample data file, and
# renders the installed manual page.
set -euo pipefail
package=${1:?usage: deb_test.sh PACKAGE.deb DEMO_DATA_SCRIPT}
make_demo_data=${2:?usage: deb_test.sh PACKAGE.deb DEMO_DATA_SCRIPT}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$package" "$scratch/root"
mkdir "$scratch/folder"
"$make_demo_data" "$scratch/folder"
cp "$scratch/folder/QUORVANE.CHP" "$scratch/original"

(cd "$scratch/folder" && "$scratch/root/usr/bin/quorvane-upgrade") > "$scratch/transcript"
printf '%s\r\n' \
  "Quorvane v1.2 to 1.4 update utility. Copyright (c) the Quorvane developers." "" \
  "Renaming QUORVANE.CHP to QUORVANE.OLD" "" "Updating QUORVANE.CHP v1.2 to v1.4" "" \
  "File conversion complete..." > "$scratch/expected"
cmp "$scratch/transcript" "$scratch/expected"
cmp "$scratch/folder/QUORVANE.OLD" "$scratch/original"
[[ $(stat -c %s "$scratch/folder/QUORVANE.CHP") -eq 1382 ]]

warnings=$(MANWIDTH=80 man --warnings -l "$scratch/root/usr/share/man/man1/quorvane-upgrade.1.gz" 2>&1 >/dev/null)
[[ -z "$warnings" ]] || { echo "$warnings"; exit 1; }
echo "installed utility upgraded the sample; manual page renders without warnings"
