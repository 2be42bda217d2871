#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages, when any of it is missing:
# the compilers and libraries, the cross compilers for Windows and 64-bit ARM, and Wine and QEMU
# to run what they build; Open MPI and MPICH, zlib, and Slurm with munge for queens-cluster and
# its tests, iproute2 and iptables for the hosts its tests simulate, and FUSE for the file system
# of its tests whose syncs stall. With both MPIs installed, plain `mpirun` and `mpicxx` stay
# Open MPI's (Debian's alternatives rank it above MPICH), but nothing here relies on that: each
# MPI's programs are called by their own names (mpirun.openmpi, mpiexec.mpich).
set -euo pipefail
bash "$(dirname "$0")/install-packages.sh" cmake g++ make libgtest-dev googletest \
  libbenchmark-dev clang libclang-rt-14-dev clang-format-14 libc++-14-dev libc++abi-14-dev \
  python3 tmux bc util-linux g++-mingw-w64-x86-64 wine wine64 g++-aarch64-linux-gnu qemu-user \
  libopenmpi-dev openmpi-bin mpich libmpich-dev zlib1g-dev slurm-wlm munge iproute2 iptables \
  fuse3 libfuse3-dev pkg-config
