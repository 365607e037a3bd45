#!/usr/bin/env bash
# Installs the dependencies, builds varnel and its tests, and runs varnel on the bundled example model.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset dev >/dev/null
# The whole preset: the tool, the libraries and the test programs, which scripts/test.sh reuses.
cmake --build --preset dev -j"$(nproc)"
build/dev/tool/varnel -v
# Give every body of the example arm a prefix and show the edited model.
build/dev/tool/varnel addprefix L_ examples/arm.mdl build/dev/arm_prefixed.mdl
cat build/dev/arm_prefixed.mdl
