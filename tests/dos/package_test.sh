#!/usr/bin/env bash
# The DOS .zip as it ships: QVUPGRAD.EXE, README.TXT and LICENSE.TXT, 8.3 names at the top; the
# texts are DOS text (every line ends CR LF, no byte a code page 437 reader would show otherwise than
# meant); the program is an .EXE and upgrades a sample in DOSBox.
#   package_test.sh quorvane-upgrade-VERSION-dos.zip make-demo-data.sh
set -euo pipefail
package=${1:?usage: package_test.sh ZIP make-demo-data.sh}
make_demo_data=${2:?usage: package_test.sh ZIP make-demo-data.sh}
command -v dosbox >/dev/null || { echo "dosbox is not installed"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

names=$(unzip -Z1 "$package" | sort | tr '\n' ' ')
[[ "$names" == "LICENSE.TXT QVUPGRAD.EXE README.TXT " ]] || { echo "the .zip holds: $names"; exit 1; }
mkdir "$scratch/c"
unzip -q "$package" -d "$scratch/c"

for text in README.TXT LICENSE.TXT; do
  if LC_ALL=C grep -q $'[^\r]$' "$scratch/c/$text"; then echo "$text has a line without CR LF"; exit 1; fi
  if LC_ALL=C grep -q '[^ -~'$'\r'']' "$scratch/c/$text"; then echo "$text has bytes outside ASCII"; exit 1; fi
done
grep -q "Permission is hereby granted" "$scratch/c/LICENSE.TXT" || { echo "LICENSE.TXT is not the licence"; exit 1; }
size=$(stat -c %s "$scratch/c/QVUPGRAD.EXE")
[[ $(head -c 2 "$scratch/c/QVUPGRAD.EXE") == MZ ]] \
  || { echo "QVUPGRAD.EXE has no .EXE header"; exit 1; }

mkdir "$scratch/c/DATA"
"$make_demo_data" "$scratch/c/DATA"
cat >"$scratch/dosbox.conf" <<CONF
[sdl]
output=surface
[autoexec]
mount c "$scratch/c"
c:
CD \\DATA
C:\\QVUPGRAD.EXE > C:\\OUT.TXT
exit
CONF
(cd "$scratch" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy dosbox -conf dosbox.conf -noconsole -exit \
  >/dev/null 2>&1)
expected=$'Quorvane v1.2 to 1.4 update utility. Copyright (c) the Quorvane developers.\r\n\r\n'
expected+=$'Renaming QUORVANE.CHP to QUORVANE.OLD\r\n\r\nUpdating QUORVANE.CHP v1.2 to v1.4\r\n\r\n'
expected+=$'File conversion complete...\r\n'
[[ "$(cat "$scratch/c/OUT.TXT"; echo x)" == "${expected}x" ]] || { echo "the transcript differs"; exit 1; }
[[ $(stat -c %s "$scratch/c/DATA/QUORVANE.CHP") == 1382 && $(stat -c %s "$scratch/c/DATA/QUORVANE.OLD") == 1380 ]] \
  || { echo "the files are not as an upgrade leaves them"; ls -l "$scratch/c/DATA"; exit 1; }
echo "QVUPGRAD.EXE: $size bytes"
