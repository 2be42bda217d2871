#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages, when any of it is missing.
set -euo pipefail
packages=(cmake g++ make libgtest-dev libbenchmark-dev clang libclang-rt-14-dev clang-format-14
  python3 tmux bc)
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
