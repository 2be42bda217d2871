#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (build-fuzz/), then runs each for a fixed
# time, starting from the seed corpus in tests/fuzz/corpus/. New inputs it finds go to
# fuzz-work/, never into the repository. Usage: scripts/fuzz.sh [seconds per target]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUEENS_FUZZ=ON -DQUEENS_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_argument fuzz_keyboard
for target in argument keyboard; do
  mkdir -p "fuzz-work/$target"
  log="fuzz-work/$target.log"
  echo "== fuzz_$target for $seconds s"
  status=0
  "build-fuzz/tests/fuzz/fuzz_$target" "fuzz-work/$target" "tests/fuzz/corpus/$target" \
    -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="fuzz-work/$target-" >"$log" 2>&1 || status=$?
  grep -E 'stat::number_of_executed_units|Done [0-9]+ runs' "$log" || true
  if [ "$status" -ne 0 ]; then
    echo "fuzz_$target failed (status $status); the end of its log:"
    tail -30 "$log"
    exit 1
  fi
done
