#!/usr/bin/env bash
# Fails when a function declared in a library's installed headers has no definition in the
# built libraries. Usage: scripts/check_definitions.sh BUILD_DIR (for example build/dev).
# Exit status: 0 all defined, 1 some missing (listed), 2 unable to check.
set -uo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
for tool in clang++ nm python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "check_definitions: $tool is needed" >&2
    exit 2
  fi
done
exec python3 "$(dirname "$0")/check_definitions.py" "$1"
