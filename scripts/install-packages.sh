#!/usr/bin/env bash
# Installs those of the given Debian packages that are missing (apt-get, as root or by sudo).
# Usage: scripts/install-packages.sh PACKAGE...
set -euo pipefail
# A name without an architecture is ambiguous to dpkg once the package is installed for two
# (zlib1g-dev beside zlib1g-dev:i386): then it is this machine's own that is asked for.
installed() {
  dpkg -s "$1" >/dev/null 2>&1 || dpkg -s "$1:$(dpkg --print-architecture)" >/dev/null 2>&1
}
missing=()
for package in "$@"; do
  installed "$package" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y "${missing[@]}"
fi
