#!/usr/bin/env bash
# Builds the benchmarks with the release flags, runs every engine side by side, and prints the
# table of times and ratios that the performance page shows (docs/performance.md).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)"
build-bench/bench/queens_bench --benchmark_out=build-bench/bench.json \
  --benchmark_out_format=json --benchmark_enable_random_interleaving=true "$@"
python3 bench/report.py build-bench/bench.json
