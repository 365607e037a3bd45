#!/usr/bin/env bash
# Installs the dependencies, builds varnel and runs it on the bundled example model.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j"$(nproc)" --target varnel
build/dev/tool/varnel
