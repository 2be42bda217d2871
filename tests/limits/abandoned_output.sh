#!/usr/bin/env bash
# A reader that goes away during a long search (`queens 45 | head -n 1`) ends the program within
# seconds instead of hours: by SIGPIPE, as a write would, or, with SIGPIPE ignored, with one line
# on standard error and status 2.
# Usage: abandoned_output.sh QUEENS_EXECUTABLE
set -uo pipefail
program=$1
# shellcheck source=tests/limits/checks.sh
source "$(dirname "$0")/checks.sh"

check() {  # what, the status and standard error expected, and whether SIGPIPE is ignored
  local what=$1 expected_status=$2 expected_error=$3 ignore=$4
  local start=$SECONDS
  (
    if [ "$ignore" = yes ]; then trap '' PIPE; fi
    # The search for 45 takes hours; the limit only keeps a broken build from hanging the test.
    timeout 60 "$program" 45 2>"$work/err" | head -n 1 >"$work/out"
    echo "${PIPESTATUS[0]}" >"$work/status"
  )
  local status elapsed=$((SECONDS - start))
  status=$(cat "$work/status")
  [ "$status" = "$expected_status" ] || fail "$what: status $status"
  [ "$elapsed" -le 10 ] || fail "$what: ended after $elapsed s"
  [ "$(cat "$work/err")" = "$expected_error" ] || fail "$what: standard error: $(cat "$work/err")"
  [ "$(cat "$work/out")" = "***=== THE N (>=4) QUEENS PROBLEM (Demo by Dr. Quarn) ===***" ] ||
    fail "$what: head read $(cat "$work/out")"
}
check "SIGPIPE at its default action" 141 "" no
check "SIGPIPE ignored" 2 "queens: could not write to standard output" yes

finish
