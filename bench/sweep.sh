#!/usr/bin/env bash
# Runs the program for each N from 32 to 50 with a time limit (10 minutes each up to 43, then
# 3 minutes), each on a pseudo-terminal so that its progress line is drawn and the last one
# kept, and prints the performance page's table across board sizes: moves, time, row visits per
# second (moves / (N + 1) over the time) and peak memory of each N; for an N that did not
# finish, how far it got: the moves counted and the position on its last progress line. Start
# it on an otherwise idle machine: about 45 minutes, 141 at worst.
# The same figures go to a CSV file (by default sweep.csv in the build folder), and
# bench/plot_sweep.py draws them beside it as a PNG of the same name (the page's picture:
# bench/sweep.csv and bench/sweep.png), with Debian's matplotlib: when it is missing, this
# script installs it (python3-matplotlib, by apt-get, as root or by sudo) and says so first.
# Usage: bench/sweep.sh [build folder] [first N] [last N] [CSV file]
set -uo pipefail
build=${1:-build}
first=${2:-32}
last=${3:-50}
csv=${4:-$build/sweep.csv}
program=$(realpath "$build/queens")
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Whole runs are timed: say so when a background count of the last boards shares the machine.
python3 "$here/../scripts/answers.py" background notice >&2 || true

echo "n,finished,moves,seconds,row_visits_per_s,peak_memory_mb,last_shown" >"$csv"
echo "| N | moves | time (s) | row visits/s | peak memory (MB) |"
echo "|---|---|---|---|---|"
for n in $(seq "$first" "$last"); do
  limit=$([ "$n" -le 43 ] && echo 600 || echo 180)
  start=$(date +%s.%N)
  # The program's standard output goes to a file; only its standard error, the progress line,
  # reaches the terminal that script records, made wide enough to show the position in full.
  # timeout stays in the terminal's foreground job, where the program draws its line.
  script -qec "stty cols 250; /usr/bin/time -f %M -o $work/memory timeout --foreground $limit $program $n >$work/out" \
    "$work/terminal" >/dev/null 2>&1
  seconds=$(echo "$(date +%s.%N) - $start" | bc)
  megabytes=$(echo "scale=1; $(grep -E '^[0-9]+$' "$work/memory" | tail -n 1) / 1024" | bc)
  moves=$(sed -n 's/^The number of moves is //p' "$work/out")
  if [ -n "$moves" ]; then
    rate=$(echo "$moves / ($n + 1) / $seconds" | bc -l)
    printf '| %d | %s | %.1f | %.2e | %s |\n' "$n" "$moves" "$seconds" "$rate" "$megabytes"
    printf '%d,yes,%s,%.3f,%.3e,%s,\n' "$n" "$moves" "$seconds" "$rate" "$megabytes" >>"$csv"
  else
    # The last line drawn before the limit ended the run.
    shown=$(tr '\r' '\n' <"$work/terminal" | grep 'searching N =' | tail -n 1 |
      sed 's/^ *//; s/ *$//')
    # The backquotes are the table's Markdown, not the shell's.
    # shellcheck disable=SC2016
    printf '| %d | not finished within %d s; last shown: `%s` | - | - | %s |\n' \
      "$n" "$limit" "${shown:-nothing}" "$megabytes"
    # The moves are those on the last line: a lower bound, counted within the limit.
    counted=$(echo "$shown" | sed -n 's/^searching N = [0-9]*: \([^ ]*\) moves.*/\1/p')
    printf '%d,no,%s,%d,,%s,"%s"\n' "$n" "$counted" "$limit" "$megabytes" "$shown" >>"$csv"
  fi
done

if ! dpkg -s python3-matplotlib >/dev/null 2>&1; then
  echo "sweep.sh: installing Debian's python3-matplotlib for the picture" >&2
fi
bash "$here/../scripts/install-packages.sh" python3-matplotlib >&2
# Debian's matplotlib belongs to Debian's own Python.
/usr/bin/python3 "$here/plot_sweep.py" "$csv" "${csv%.csv}.png"
