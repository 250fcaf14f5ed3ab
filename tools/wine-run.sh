#!/usr/bin/env bash
# Runs one Win32 program under wine with a prefix of its own.
# Usage: wine-run.sh WINEPREFIX PROGRAM [ARGS...]
# The first run creates the prefix; a lock keeps parallel runs from creating it twice.
set -euo pipefail

if [[ $# -lt 2 ]]; then
  echo "usage: $0 WINEPREFIX PROGRAM [ARGS...]" >&2
  exit 2
fi

export WINEPREFIX="$1"
shift
export WINEARCH=win32
export WINEDEBUG=-all
# No installer dialogs for Mono or Gecko, and no display: the programs are console programs.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

if [[ ! -f "$WINEPREFIX/.cssfilter-ready" ]]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [[ ! -f "$WINEPREFIX/.cssfilter-ready" ]]; then
    rm -rf "$WINEPREFIX"
    wineboot --init >/dev/null 2>&1 </dev/null
    wineserver --wait
    touch "$WINEPREFIX/.cssfilter-ready"
  fi
  flock -u 9
  exec 9>&-
fi

exec wine "$@"
