#!/usr/bin/env bash
# Runs a Windows program under wine in the build tree's own prefix; ctest uses it as the emulator
# for the cross-built tests. The prefix is made on first use (scripts/test.sh makes it up front).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${TOVIN_WINEPREFIX:-$here/build/win64/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
ready="$WINEPREFIX/.tovin-prefix-ready"
if [ ! -f "$ready" ]; then
  # Parallel tests share the prefix: the first makes it, the others wait until it is complete.
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$ready" ]; then
      if [ ! -f "$WINEPREFIX/system.reg" ]; then
        mkdir -p "$WINEPREFIX"
        wineboot -i >/dev/null 2>&1
        wineserver -w
      fi
      touch "$ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"
