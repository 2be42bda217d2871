#!/usr/bin/env bash
# Runs a Windows program under Wine, in the Windows build's own Wine prefix, with Wine's own
# messages off: the emulator of the windows preset and the launcher of its end-to-end tests.
#   wine.sh PROGRAM [ARGUMENTS]   run a program (the prefix is made on first use)
#   wine.sh --start               keep one Wine server running for the prefix, until --stop
#   wine.sh --stop
# A new prefix says a few lines on standard error when first used, and Wine's own services
# start with the first program of a server and keep its output open; so both happen here, with
# their output going nowhere, never inside a test. A server that shuts down as the last program
# exits can refuse the next one that starts: a test run keeps one running throughout (--start).
set -euo pipefail
export WINEPREFIX=${WINEPREFIX:-$(cd "$(dirname "$0")/.." && pwd)/build-windows/wineprefix}
export WINEDEBUG=-all

start_services() {
  wine cmd /c exit </dev/null >/dev/null 2>&1
}

# Tests run side by side: the first to come makes the prefix, the others wait for it.
if [ ! -e "$WINEPREFIX/.made" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -e "$WINEPREFIX/.made" ]; then
      start_services
      touch "$WINEPREFIX/.made"
    fi
  ) 9>"$WINEPREFIX.lock"
fi

case "${1:-}" in
  --start)
    wineserver -p || true  # its parent reports a status of its own even when the server starts
    start_services
    ;;
  --stop) wineserver -k 2>/dev/null || true ;;
  *) exec wine "$@" ;;
esac
