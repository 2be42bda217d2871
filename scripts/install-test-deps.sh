#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages, when any of it is missing:
# the compilers and libraries, the cross compilers for Windows and 64-bit ARM, and Wine and QEMU
# to run what they build; Open MPI, zlib, and Slurm with munge for queens-cluster and its tests.
set -euo pipefail
packages=(cmake g++ make libgtest-dev googletest libbenchmark-dev clang libclang-rt-14-dev
  clang-format-14 libc++-14-dev libc++abi-14-dev python3 tmux bc util-linux
  g++-mingw-w64-x86-64 wine wine64 g++-aarch64-linux-gnu qemu-user
  libopenmpi-dev openmpi-bin zlib1g-dev slurm-wlm munge)
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y "${missing[@]}"
fi
