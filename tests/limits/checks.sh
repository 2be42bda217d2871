# shellcheck shell=bash
# What the limits scripts share, sourced by each: fail counts a failure and says it, $work is a
# folder removed at the end, and finish ends the script with the verdict.
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

finish() {
  if [ "$failures" -eq 0 ]; then echo "all passed"; fi
  [ "$failures" -eq 0 ]
}
