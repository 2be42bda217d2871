#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages, when any of it is missing:
# the compilers and libraries; the cross compilers for 64-bit and 32-bit Windows, 64-bit and
# 32-bit ARM and 32-bit x86 Linux, and Wine (with its 32-bit loader) and QEMU to run what they
# build, with the i386 and armhf C and C++ libraries and zlib that the 32-bit Linux programs run
# and link with (Debian's multiarch: the i386 and armhf architectures are added first); Open MPI
# and MPICH, zlib, and Slurm with munge for queens-cluster and its tests, iproute2 and iptables
# for the hosts its tests simulate, and FUSE for the file system of its tests whose syncs stall;
# Debian's matplotlib, which draws the pictures of the answers table and the benchmarks; and the
# linters of scripts/lint.sh: Debian's shellcheck, and ruff from PyPI at the version pinned here
# (its rules change from one version to the next).
# With both MPIs installed, plain `mpirun` and `mpicxx` stay Open MPI's (Debian's alternatives
# rank it above MPICH), but nothing here relies on that: each MPI's programs are called by their
# own names (mpirun.openmpi, mpiexec.mpich).
set -euo pipefail
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
for architecture in i386 armhf; do
  if ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
    echo "adding the $architecture architecture to dpkg"
    "${sudo_cmd[@]}" dpkg --add-architecture "$architecture"
  fi
done
bash "$(dirname "$0")/install-packages.sh" cmake g++ make libgtest-dev googletest \
  libbenchmark-dev clang libclang-rt-14-dev clang-format-14 libc++-14-dev libc++abi-14-dev \
  python3 tmux bc util-linux g++-mingw-w64-x86-64 wine wine64 g++-aarch64-linux-gnu qemu-user \
  g++-mingw-w64-i686-posix wine32:i386 g++-i686-linux-gnu libc6:i386 libstdc++6:i386 \
  zlib1g-dev:i386 g++-arm-linux-gnueabihf libc6:armhf libstdc++6:armhf zlib1g-dev:armhf \
  libopenmpi-dev openmpi-bin mpich libmpich-dev zlib1g-dev slurm-wlm munge iproute2 iptables \
  fuse3 libfuse3-dev pkg-config python3-matplotlib shellcheck
ruff_version=0.15.2
if [ "$(python3 -m ruff --version 2>/dev/null)" != "ruff $ruff_version" ]; then
  echo "installing ruff $ruff_version from PyPI"
  python3 -m pip install --quiet "ruff==$ruff_version"
fi
