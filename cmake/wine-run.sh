#!/bin/sh
# Runs a Windows program under wine, quietly, in a wine prefix of the project's own. Without
# address randomisation: now and then a random layout puts something where wine must map the
# shared user data, and wine then ends before the program has run ("failed to map the shared
# user data: c0000018").
WINEPREFIX=${QUORVANE_WINEPREFIX:-/tmp/quorvane-wineprefix} WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
exec setarch "$(uname -m)" --addr-no-randomize /usr/lib/wine/wine64 "$@"
