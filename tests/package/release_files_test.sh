#!/usr/bin/env bash
# The release packages as they ship: every program stripped of debugging information; the
# Windows .exe with its version information and its manifest; the .zip's texts with Windows
# line ends and Windows commands; the licences of what each program has linked in.
set -euo pipefail
usage="usage: release_files_test.sh PACKAGE.zip PACKAGE.deb PACKAGE.tar.gz VERSION"
zip=${1:?$usage}
deb=${2:?$usage}
archive=${3:?$usage}
version=${4:?$usage}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
contains() { grep -qF -- "$2" "$1" || fail "$1 lacks: $2"; }

# Windows.
mkdir "$scratch/zip"
(cd "$scratch/zip" && unzip -q "$zip")
windows=$(echo "$scratch"/zip/*)
(cd "$windows" && find . -type f | sort) > "$scratch/zip.files"
printf './%s\n' LICENSE.txt README.txt licenses/GPL-3.txt licenses/gcc-runtime-libraries.txt \
  licenses/mingw-w64-runtime.txt quorvane-upgrade.exe upgrade-all.cmd | diff - "$scratch/zip.files" ||
  fail "the .zip does not hold exactly the program, its batch file, its README, its licence and the runtime's"
exe=$windows/quorvane-upgrade.exe

x86_64-w64-mingw32-objdump -h "$exe" > "$scratch/sections"
contains "$scratch/sections" .rsrc
! grep -q '\.debug' "$scratch/sections" || fail "the .exe has debugging sections"
x86_64-w64-mingw32-objdump -p "$exe" > "$scratch/headers"
# Resource types 16 (version) and 24 (manifest).
grep -qE 'Entry: ID: 0x0*10, ' "$scratch/headers" || fail "the .exe has no version resource"
grep -qE 'Entry: ID: 0x0*18, ' "$scratch/headers" || fail "the .exe has no manifest"
x86_64-w64-mingw32-windres -i "$exe" -O rc > "$scratch/resources"
numbers=${version//./, }
contains "$scratch/resources" "FILEVERSION $numbers, 0"
contains "$scratch/resources" "PRODUCTVERSION $numbers, 0"
contains "$scratch/resources" "VALUE \"FileVersion\", \"$version\""
contains "$scratch/resources" "VALUE \"ProductVersion\", \"$version\""
contains "$scratch/resources" 'VALUE "ProductName", "Quorvane upgrade utility"'
contains "$scratch/resources" 'VALUE "FileDescription", "Upgrades a Quorvane data file'
contains "$scratch/resources" 'VALUE "LegalCopyright", "Copyright (c) the Quorvane developers"'
contains "$scratch/resources" 'level=""asInvoker""'
for windows_version in 35138b9a-5d96-4fbd-8e2d-a2440225f93a 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 \
  1f676c76-80e1-4239-95bb-83d0f6d0da78 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
  contains "$scratch/resources" "supportedOS Id=\"\"{$windows_version}\"\""
done
contains "$scratch/resources" '>true</longPathAware>'
contains "$scratch/resources" '>UTF-8</activeCodePage>'

for text in "$windows"/README.txt "$windows"/LICENSE.txt "$windows"/upgrade-all.cmd "$windows"/licenses/*; do
  ! grep -q $'[^\r]$\|^$' "$text" || fail "$text has a line that does not end in CR LF"
  [[ $(tail -c 2 "$text" | od -An -tx1 | tr -d ' ') == 0d0a ]] || fail "$text does not end in CR LF"
  # Notepad before Windows 10 version 1903 reads a text without UTF-8's mark as ANSI.
  if LC_ALL=C grep -q '[^[:print:][:space:]]' "$text"; then
    [[ $(head -c 3 "$text" | od -An -tx1 | tr -d ' ') == efbbbf ]] ||
      fail "$text is not plain ASCII and has no UTF-8 byte order mark"
    iconv -f UTF-8 -t UTF-16 "$text" > /dev/null || fail "$text is not UTF-8"
  fi
done
for command in "attrib QUORVANE.*" "del /f /a QUORVANE.CHP" "ren QUORVANE.OLD QUORVANE.CHP" \
  "quorvane-upgrade $version for Windows"; do
  contains "$windows/README.txt" "$command"
done
contains "$windows/LICENSE.txt" "Permission is hereby granted, free of charge"
contains "$windows/licenses/gcc-runtime-libraries.txt" "GCC RUNTIME LIBRARY EXCEPTION"
contains "$windows/licenses/mingw-w64-runtime.txt" "mingw-w64-libraries/winpthreads"
contains "$windows/licenses/GPL-3.txt" "Version 3, 29 June 2007"
echo "the .zip: a stripped .exe, version $version, a manifest, Windows text, its licences"

# Linux: the .deb and the .tar.gz carry the same stripped binary and notices.
mkdir "$scratch/deb" "$scratch/archive"
dpkg-deb -x "$deb" "$scratch/deb"
tar -xzf "$archive" -C "$scratch/archive"
for root in "$scratch/deb/usr" "$scratch"/archive/*; do
  description=$(file -b "$root/bin/quorvane-upgrade")
  [[ $description == *", stripped"* ]] || fail "$root/bin/quorvane-upgrade is $description"
  licenses=$root/share/doc/quorvane-upgrade/licenses
  contains "$licenses/glibc" "GNU C Library"
  contains "$licenses/gcc-runtime-libraries" "GCC RUNTIME LIBRARY EXCEPTION"
  contains "$licenses/libacl" "Andreas Gruenbacher"
  contains "$licenses/LGPL-2.1" "Version 2.1, February 1999"
  contains "$licenses/GPL-3" "Version 3, 29 June 2007"
  copyright=$root/share/doc/quorvane-upgrade/copyright
  contains "$copyright" "Copyright: 2026 the Quorvane developers"
  contains "$copyright" " Permission is hereby granted, free of charge, to any person obtaining a copy"
  contains "$copyright" " GCC RUNTIME LIBRARY EXCEPTION"
done
echo "the .deb and the .tar.gz: a stripped binary, the project's licence and the notices of the libraries in it"
