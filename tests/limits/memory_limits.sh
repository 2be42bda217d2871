#!/usr/bin/env bash
# Under address-space limits just above the least the program can be loaded with, every run ends
# either with its right output and status (0, or 1 after a closing message), or with what it
# wrote so far, one line on standard error (`queens: out of memory`) and status 2: never with an
# abort (134). The least is found
# here, since it depends on the system's libraries.
# Usage: memory_limits.sh QUEENS_EXECUTABLE
set -uo pipefail
program=$1
# shellcheck source=tests/limits/checks.sh
source "$(dirname "$0")/checks.sh"

run_limited() {  # KB, then the program's arguments; its input is $work/in
  local limit=$1
  shift
  (ulimit -v "$limit" && exec "$program" "$@") <"$work/in" >"$work/out" 2>"$work/err"
}

# The least limit at which the system's loader can start the program at all (127 below it).
: >"$work/in"
low=1000
high=65536
run_limited "$high" 3
[ $? -ne 127 ] || fail "the program cannot be loaded under ulimit -v $high"
while [ $((high - low)) -gt 4 ]; do
  middle=$(((low + high) / 2))
  run_limited "$middle" 3
  if [ $? -eq 127 ]; then low=$middle; else high=$middle; fi
done
floor=$high
echo "the program loads from ulimit -v $floor"

check() {  # what, the input, then the program's arguments
  local what=$1 input=$2
  shift 2
  printf '%s' "$input" >"$work/in"
  "$program" "$@" <"$work/in" >"$work/expected" 2>/dev/null
  local expected_status=$?
  for above in 0 4 8 16 24 32 48 64 80 96 112 128 160 192 256 384 512 1024 2048 4096 8192; do
    run_limited $((floor + above)) "$@"
    local status=$? limit=$((floor + above))
    case $status in
      "$expected_status")
        cmp -s "$work/out" "$work/expected" || fail "$what, ulimit -v $limit: output differs"
        [ ! -s "$work/err" ] || fail "$what, ulimit -v $limit: $(head -c 200 "$work/err")"
        ;;
      2)
        [ "$(cat "$work/err")" = "queens: out of memory" ] ||
          fail "$what, ulimit -v $limit: status 2 with $(head -c 200 "$work/err")"
        cmp -s "$work/out" <(head -c "$(wc -c <"$work/out")" "$work/expected") ||
          fail "$what, ulimit -v $limit: the output before the failure differs"
        ;;
      *) fail "$what, ulimit -v $limit: status $status, $(head -c 200 "$work/err")" ;;
    esac
  done
}
check "argument 31" "" 31
check "keyboard 8, 20 and 29" $'8\n20\n29\n'
check "keyboard 3" $'3\n'

finish
