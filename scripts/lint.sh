#!/usr/bin/env bash
# Lints the tracked Python (ruff, by ruff.toml) and shell scripts (shellcheck): what CI runs
# beside the C++ format check. Prints what it finds, and ends with status 1 when it finds any.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t python < <(git ls-files '*.py')
mapfile -t shell < <(git ls-files '*.sh' '*.sbatch' '*.sbatch.in' .ci/run)
status=0
python3 -m ruff check --quiet "${python[@]}" || status=1
shellcheck --external-sources "${shell[@]}" || status=1
exit "$status"
