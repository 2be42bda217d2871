#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (build-fuzz/), then runs each for a fixed
# time, starting from the seed corpus in tests/fuzz/corpus/. New inputs it finds go to
# build-fuzz/tests/fuzz/work/, never into the repository. Usage: scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
cmake --preset fuzz -DQUEENS_FUZZ_SECONDS="$seconds" >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
ctest --preset fuzz --verbose | grep -E 'stat::|Done [0-9]+ runs|Passed|Failed|tests passed'
