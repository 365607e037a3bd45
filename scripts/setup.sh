#!/usr/bin/env bash
# Installs the dependencies, builds varnel and runs it on the bundled example model.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j"$(nproc)" --target varnel
build/dev/tool/varnel -v
# Give every body of the example arm a prefix and show the edited model.
build/dev/tool/varnel addprefix L_ examples/arm.mdl build/dev/arm_prefixed.mdl
cat build/dev/arm_prefixed.mdl
