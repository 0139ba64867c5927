#!/usr/bin/env bash
# Builds and runs every test: the Linux build with AddressSanitizer and UndefinedBehaviorSanitizer,
# the Windows build under wine, the DOS build in DOSBox, and the release packages.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

scripts/install-dependencies.sh --test

# Windows programs run under wine in a prefix of the project's own; it is made once, up front,
# so that tests started side by side do not each try to make it. One wine server then stays up
# for the whole run: Debian's wrapper starts a server that ends as soon as its last program has,
# and a server that ends while the next program connects to it refuses that program, which then
# fails before it has run at all. The server's own programs (the services wine starts with it)
# stay up with it, so they are started here, with no test's output to hold open.
export WINEPREFIX=${QUORVANE_WINEPREFIX:-/tmp/quorvane-wineprefix}
if [[ -d "$WINEPREFIX" ]]; then
  /usr/lib/wine/wineserver64 -k 2>/dev/null || true  # one that a run cut short left behind
fi
cmake/wine-run.sh wineboot -u </dev/null >/dev/null 2>&1
/usr/lib/wine/wineserver64 -w
/usr/lib/wine/wineserver64 --persistent
trap '/usr/lib/wine/wineserver64 -k 2>/dev/null || true' EXIT
cmake/wine-run.sh wineboot </dev/null >/dev/null 2>&1

# The packages: a .deb and a .tar.gz for Linux, a .zip for Windows (with its tests built too).
cmake --workflow --preset package-linux
cmake --workflow --preset package-windows
# A suite that fails does not stop the others: every failure of the run is reported, and the
# run fails at the end.
failed_suites=()
ctest --preset windows -j "$jobs" || failed_suites+=(windows)

# The DOS program and its .zip; the host's cases run in DOSBox here, the program's from the
# Linux build below.
cmake --workflow --preset package-dos
ctest --preset dos -j "$jobs" || failed_suites+=(dos)

deb=$(ls build/release/quorvane-upgrade_*.deb)
cmake --preset debug -DQUORVANE_DEB_PACKAGE="$root/$deb" -DQUORVANE_RELEASE_UTILITY="$root/build/release/src/quorvane-upgrade" \
  -DQUORVANE_WINDOWS_UTILITY="$root/build/windows/src/quorvane-upgrade.exe" \
  -DQUORVANE_WINDOWS_PACKAGE="$root/$(ls build/windows/quorvane-upgrade-*.zip)" \
  -DQUORVANE_LINUX_ARCHIVE="$root/$(ls build/release/quorvane-upgrade-*.tar.gz)" \
  -DQUORVANE_DOS_BUILD="$root/build/dos" -DQUORVANE_DOS_PACKAGE="$root/$(ls build/dos/quorvane-upgrade-*-dos.zip)" >/dev/null
cmake --build --preset debug -j "$jobs"
ctest --preset debug -j "$jobs" || failed_suites+=(debug)
if ((${#failed_suites[@]})); then
  echo "FAILED: the ${failed_suites[*]} tests" >&2
  exit 1
fi
