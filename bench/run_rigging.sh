#!/usr/bin/env bash
# Times the rigging utilities on the large generated model with seams at half and full
# size (half a million and a million vertices) and prints the time per vertex of each.
#
# usage: bench/run_rigging.sh [REPEATS]
#   Builds the release preset (or, when VARNEL_BUILD_DIR is set, an optimised build in that
#   directory; VARNEL_BUILD_JOBS limits the compile jobs) and writes its inputs to bench/out/.
set -euo pipefail

source "$(dirname "$0")/bench_build.sh"
cmake --build "$build" -j"${VARNEL_BUILD_JOBS:-4}" --target bench_rigging >/dev/null
for scale in 0.5 1; do
  mdl="$out/seams_$scale.mdl"
  large_model "$mdl" "$out/seams_$scale.obj" "$scale" --seams
done
"$build/bench/bench_rigging" "$out/seams_0.5.mdl" "$out/seams_1.mdl" "${1:-3}"
