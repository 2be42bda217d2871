#!/usr/bin/env bash
# Installs what the tests need, then builds and runs every test: the release build with
# warnings as errors, again under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# engine's tests under ThreadSanitizer; then each fuzz target for 30 seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/install-test-deps.sh

build_and_test() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DQUEENS_TESTS=ON -DQUEENS_WARNINGS_AS_ERRORS=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "${ctest_args[@]}")
}

ctest_args=()
echo "== release build"
build_and_test build
echo "== address and undefined-behaviour sanitizers"
build_and_test build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUEENS_SANITIZE=address,undefined
echo "== thread sanitizer, engine tests"
ctest_args=(-R 'Engine\.')
build_and_test build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUEENS_SANITIZE=thread
echo "== fuzz targets, 30 s each"
bash scripts/fuzz.sh 30
