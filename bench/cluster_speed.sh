#!/usr/bin/env bash
# queens-cluster against queens on this machine, side by side, in interleaved repetitions, and
# prints the medians and their ratios (the speed of each against queens N):
# - mpirun --bind-to none -n 1: one rank counting with every core;
# - mpirun -n 2: two ranks, one core each;
# - a search stopped by SIGTERM 5 s in, and the time its resumed run takes, against a whole run.
# Each run of queens-cluster keeps a checkpoint, written every second, as a long job would.
# Start it on an otherwise idle machine, or give it cores of its own: with CPUS set (a list as
# taskset takes it, 11-14), every run is pinned to those cores, and the two ranks to the first
# two of them. Usage: [CPUS=LIST] bench/cluster_speed.sh [build folder] [N] [reps]
# (MPIRUN names Open MPI's launcher: mpirun.openmpi unless set.)
set -euo pipefail
build=$(realpath "${1:-build}")
n=${2:-36}
repetitions=${3:-3}
mpirun=${MPIRUN:-mpirun.openmpi}
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pin=()
two_ranks=(-n 2)
if [ -n "${CPUS:-}" ]; then
  pin=(taskset -c "$CPUS")
  # The cores of the list, in order; Open MPI binds a rank to each of the first two.
  read -r -a cores <<<"$(python3 -c 'import sys
cores = []
for part in sys.argv[1].split(","):
    low, _, high = part.partition("-")
    cores += range(int(low), int(high or low) + 1)
print(*cores)' "$CPUS")"
  if [ "${#cores[@]}" -lt 2 ]; then
    echo "cluster_speed: CPUS must name two cores at least" >&2
    exit 2
  fi
  printf 'rank 0=localhost slot=%s\nrank 1=localhost slot=%s\n' "${cores[0]}" "${cores[1]}" \
    >"$work/ranks"
  two_ranks=(-rf "$work/ranks" -n 2)
fi
# Whole runs are timed: say so when a background count of the last boards shares the machine.
python3 "$(dirname "$0")/../scripts/answers.py" background notice >&2 || true

seconds() {  # the wall time of a command, its output thrown away
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

cluster() {  # the wall time of a whole search of queens-cluster, with a checkpoint of its own
  rm -f "$work/q"
  seconds "${pin[@]}" "$mpirun" "$@" "$build/queens-cluster" "$n" --checkpoint "$work/q" \
    --checkpoint-every 1
}

resumed() {  # stopped 5 s in, then the time of the resumed run
  rm -f "$work/q"
  "${pin[@]}" "$mpirun" --bind-to none -n 1 "$build/queens-cluster" "$n" --checkpoint "$work/q" \
    --checkpoint-every 1 >/dev/null &
  local job=$!
  sleep 5
  kill -TERM "$job" 2>/dev/null || true  # a short search may have ended
  wait "$job" || true
  seconds "${pin[@]}" "$mpirun" --bind-to none -n 1 "$build/queens-cluster" "$n" \
    --checkpoint "$work/q" --checkpoint-every 1
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for _ in $(seq "$repetitions"); do
  seconds "${pin[@]}" "$build/queens" "$n" >>"$work/queens"
  cluster --bind-to none -n 1 >>"$work/one"
  cluster "${two_ranks[@]}" >>"$work/two"
  resumed >>"$work/resumed"
done
queens=$(median <"$work/queens")
one=$(median <"$work/one")
echo "| run | times (s) | median (s) | speed against queens $n |"
echo "|---|---|---|---|"
for run in queens one two resumed; do
  times=$(sort -n "$work/$run" | xargs printf '%.2f, ' | sed 's/, $//')
  m=$(median <"$work/$run")
  case $run in
    queens) label="queens $n" ;;
    one) label="mpirun --bind-to none -n 1 queens-cluster $n" ;;
    two) label="mpirun -n 2 queens-cluster $n" ;;
    resumed) label="resumed 5 s in (against a whole run of one rank)" ;;
  esac
  if [ "$run" = resumed ]; then
    ratio=$(echo "scale=2; $m / $one" | bc)
    printf '| %s | %s | %.2f | %s of the time |\n' "$label" "$times" "$m" "$ratio"
  else
    ratio=$(echo "scale=2; $queens / $m" | bc)
    printf '| %s | %s | %.2f | %s |\n' "$label" "$times" "$m" "$ratio"
  fi
done
