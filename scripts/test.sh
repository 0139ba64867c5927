#!/usr/bin/env bash
# Builds and runs every test: the Linux build with AddressSanitizer and UndefinedBehaviorSanitizer,
# the Windows build under wine, and the release packages.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

scripts/install-dependencies.sh --test

# The packages: a .deb and a .tar.gz for Linux, a .zip for Windows (with its tests built too).
cmake --workflow --preset package-linux
cmake --workflow --preset package-windows
ctest --preset windows -j "$jobs"

deb=$(ls build/release/quorvane-upgrade_*.deb)
cmake --preset debug -DQUORVANE_DEB_PACKAGE="$root/$deb" \
  -DQUORVANE_WINDOWS_UTILITY="$root/build/windows/src/quorvane-upgrade.exe" >/dev/null
cmake --build --preset debug -j "$jobs"
ctest --preset debug -j "$jobs"
