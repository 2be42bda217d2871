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

for preset in release asan tsan fuzz libcxx windows arm64; do
  echo "== $preset"
  cmake --workflow --preset "$preset"
done
for preset in e2e-windows e2e-arm64 e2e-qemu64 e2e-haswell; do
  echo "== $preset"
  ctest --preset "$preset"
done
