#!/bin/sh
# Runs a Windows program under wine, quietly, in a wine prefix of the project's own.
WINEPREFIX=${QUORVANE_WINEPREFIX:-/tmp/quorvane-wineprefix} WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
exec /usr/lib/wine/wine64 "$@"
