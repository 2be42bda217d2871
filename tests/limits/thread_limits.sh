#!/usr/bin/env bash
# The program under limits that refuse it threads gives the same output and status as without
# them: too little address space for another stack, a stack limit too large to reserve, and a
# user at the limit of processes (tried as an unprivileged user, since the limit does not bind
# root). It also starts no more threads than the processors it may run on.
# Usage: thread_limits.sh QUEENS_EXECUTABLE
set -uo pipefail
program=$1
n=31  # long enough for the threads to overlap, short enough to run twenty times
# shellcheck source=tests/limits/checks.sh
source "$(dirname "$0")/checks.sh"
chmod 777 "$work"
"$program" "$n" >"$work/expected" || fail "the run without limits ended with status $?"

check() {  # what, then the command, run in a subshell
  local what=$1
  shift
  (eval "$*") >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" -eq 0 ] || fail "$what: status $status, standard error: $(head -c 300 "$work/err")"
  cmp -s "$work/out" "$work/expected" || fail "$what: the output differs"
}
check "ulimit -v 12000" "ulimit -v 12000; \"$program\" $n"
check "ulimit -s 100000000" "ulimit -s 100000000; \"$program\" $n"

if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  # Twenty copies at once, as user nobody, with room for 22 processes and threads in all. The
  # program is copied where nobody may run it: the build folder can lie inside one that only
  # its owner may enter.
  cp "$program" "$work/queens"
  chmod 755 "$work/queens"
  cat >"$work/copies.sh" <<SCRIPT
ulimit -u 22
pids=()
for i in \$(seq 20); do "$work/queens" $n >"$work/copy.\$i" 2>&1 & pids+=(\$!); done
for i in \$(seq 20); do wait \${pids[\$((i - 1))]}; echo \$? >"$work/status.\$i"; done
SCRIPT
  setpriv --reuid=65534 --regid=65534 --clear-groups bash "$work/copies.sh"
  for i in $(seq 20); do
    status=$(cat "$work/status.$i" 2>/dev/null || echo none)
    [ "$status" = 0 ] || fail "copy $i under ulimit -u 22: status $status"
    cmp -s "$work/copy.$i" "$work/expected" || fail "copy $i under ulimit -u 22: output differs"
  done
else
  echo "not root: the process limit is not tried"
fi

# On one processor the search runs on the calling thread alone: a search long enough to look
# at shows a single thread.
if command -v taskset >/dev/null; then
  taskset -c 0 "$program" 36 >/dev/null 2>&1 &
  pid=$!
  sleep 1
  threads=$(awk '/^Threads:/ {print $2}' "/proc/$pid/status" 2>/dev/null)
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  [ -z "$threads" ] || [ "$threads" = 1 ] || fail "taskset -c 0: $threads threads"
fi

finish
