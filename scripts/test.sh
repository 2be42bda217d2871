#!/usr/bin/env bash
# Installs what the tests need, then builds and runs every test: each workflow preset of
# CMakePresets.json in turn, each build configuration in a folder of its own (README.md says
# what each one runs). A new workflow preset is run without a change here.
set -euo pipefail
cd "$(dirname "$0")/.."
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

# Run apart, after the others: the Windows builds, 64-bit and 32-bit, and their end-to-end
# tests, under one Wine server kept running throughout (scripts/wine.sh).
under_wine=(windows e2e-windows windows-i686 e2e-windows-i686)

bash scripts/install-test-deps.sh

mapfile -t presets < <(cmake --workflow --list-presets | sed -n 's/^ *"\([^"]*\)".*/\1/p')
for preset in "${presets[@]}"; do
  [[ " ${under_wine[*]} " == *" $preset "* ]] && continue
  echo "== $preset"
  cmake --workflow --preset "$preset"
done

bash scripts/wine.sh --start
trap 'bash scripts/wine.sh --stop' EXIT
for preset in "${under_wine[@]}"; do
  echo "== $preset"
  cmake --workflow --preset "$preset"
done
