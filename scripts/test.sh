#!/usr/bin/env bash
# Installs what the tests need, then builds and runs every test, one CMake workflow preset per
# build configuration (CMakePresets.json), each in a build folder of its own: the release build
# with warnings as errors; again under AddressSanitizer and UndefinedBehaviorSanitizer with
# asserts on; the tests that start threads under ThreadSanitizer; each fuzz target for 30 s.
set -euo pipefail
cd "$(dirname "$0")/.."
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

bash scripts/install-test-deps.sh

for preset in release asan tsan fuzz; do
  echo "== $preset"
  cmake --workflow --preset "$preset"
done
