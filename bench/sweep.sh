#!/usr/bin/env bash
# Runs the program for each N from 32 to 50 with a time limit, and lists the move count and
# time of each N that finished, and the peak memory of every run.
# Usage: bench/sweep.sh [build folder] [seconds per N]
set -uo pipefail
build=${1:-build}
limit=${2:-180}
memory=$(mktemp)
trap 'rm -f "$memory"' EXIT
echo "| N | moves | time (s) | peak memory (MB) |"
echo "|---|---|---|---|"
for n in $(seq 32 50); do
  start=$(date +%s.%N)
  output=$(/usr/bin/time -f '%M' -o "$memory" timeout "$limit" "$build/queens" "$n")
  status=$?
  seconds=$(echo "$(date +%s.%N) - $start" | bc)
  megabytes=$(echo "scale=1; $(tail -n 1 "$memory") / 1024" | bc)
  if [ "$status" -eq 0 ]; then
    moves=$(echo "$output" | sed -n 's/^The number of moves is //p')
    printf '| %d | %s | %.1f | %s |\n' "$n" "$moves" "$seconds" "$megabytes"
  else
    printf '| %d | not finished within %d s | - | %s |\n' "$n" "$limit" "$megabytes"
  fi
done
