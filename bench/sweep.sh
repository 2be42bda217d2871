#!/usr/bin/env bash
# Runs the program for each N from 32 to 50 with a time limit, and lists the move count and
# time of each N that finished. Usage: bench/sweep.sh [build folder] [seconds per N]
set -uo pipefail
build=${1:-build}
limit=${2:-180}
echo "| N | moves | time (s) |"
echo "|---|---|---|"
for n in $(seq 32 50); do
  start=$(date +%s.%N)
  output=$(timeout "$limit" "$build/queens" "$n")
  status=$?
  seconds=$(echo "$(date +%s.%N) - $start" | bc)
  if [ "$status" -eq 0 ]; then
    moves=$(echo "$output" | sed -n 's/^The number of moves is //p')
    printf '| %d | %s | %.1f |\n' "$n" "$moves" "$seconds"
  else
    printf '| %d | not finished within %d s | - |\n' "$n" "$limit"
  fi
done
