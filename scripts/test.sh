#!/usr/bin/env bash
# Installs what the tests need, then builds and runs every test, one CMake workflow preset per
# build configuration (CMakePresets.json), each in a build folder of its own:
# - release: every test of the native build, warnings as errors;
# - asan: again under AddressSanitizer and UndefinedBehaviorSanitizer, with asserts on;
# - tsan: the tests that start threads, under ThreadSanitizer;
# - fuzz: each fuzz target for 30 s;
# - libcxx: every test of a build with clang and LLVM's libc++ (GoogleTest built from source);
# - windows, arm64: the cross builds, their unit tests under Wine and QEMU;
# then the native end-to-end driver against the Windows build (Wine), the ARM build (QEMU), and
# the native build on a plain x86-64 processor and on one with AVX2 but no AVX-512 (QEMU).
set -euo pipefail
cd "$(dirname "$0")/.."
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

bash scripts/install-test-deps.sh

for preset in release asan tsan fuzz libcxx arm64; do
  echo "== $preset"
  cmake --workflow --preset "$preset"
done

echo "== windows"
# Configuring makes the Wine prefix. From then on every Wine process of the Windows tests talks
# to one server, kept running until the end: a server that shuts down as the last program exits
# can refuse the next one that starts. Wine's own services start with the first program and
# keep its output open, so they are started here, with their output going nowhere.
cmake --preset windows
export WINEPREFIX=$PWD/build-windows/wineprefix WINEDEBUG=-all
wineserver -p || true  # its parent reports a status of its own even when the server starts
trap 'wineserver -k 2>/dev/null || true' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1
cmake --build --preset windows
ctest --preset windows
for preset in e2e-windows e2e-arm64 e2e-qemu64 e2e-haswell; do
  echo "== $preset"
  ctest --preset "$preset"
done
