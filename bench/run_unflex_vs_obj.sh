#!/usr/bin/env bash
# Times `varnel unflex` (read, edit and write a model description) against an OBJ parser
# reading the same mesh, at full and at half size, and reports varnel's peak memory
# against the size of its input.
#
# usage: bench/run_unflex_vs_obj.sh [REPEATS]
#   Builds the release preset (or, when VARNEL_BUILD_DIR is set, an optimised build in that
#   directory; VARNEL_BUILD_JOBS limits the compile jobs), writes its inputs and outputs to
#   bench/out/, and prints one block per size.
set -euo pipefail

source "$(dirname "$0")/bench_build.sh"
repeats=${1:-3}
cmake --build "$build" -j"${VARNEL_BUILD_JOBS:-$(nproc)}" --target varnel bench_tinyobj >/dev/null

varnel="$build/tool/varnel"
tinyobj="$build/bench/bench_tinyobj"

. "$repo/bench/bench_timing.sh"

declare -A unflex_seconds
for scale in 1 0.5; do
  name="large_$scale"
  mdl="$out/$name.mdl"
  obj="$out/$name.obj"
  large_model "$mdl" "$obj" "$scale"
  read -r obj_s _ < <(time_best "$tinyobj" "$obj")
  read -r md_s md_kb < <(time_best "$varnel" unflex "$mdl" "$out/${name}_unflexed.mdl")
  unflex_seconds[$scale]=$md_s
  mdl_bytes=$(stat -c %s "$mdl")
  obj_bytes=$(stat -c %s "$obj")
  awk -v scale="$scale" -v obj_s="$obj_s" -v md_s="$md_s" -v kb="$md_kb" -v mb="$mdl_bytes" -v ob="$obj_bytes" 'BEGIN {
    printf "scale %s\n", scale
    printf "  input description      %8.1f MB\n", mb / 1e6
    printf "  input OBJ              %8.1f MB\n", ob / 1e6
    printf "  OBJ parser, read only  %8.3f s\n", obj_s
    printf "  varnel unflex          %8.3f s\n", md_s
    printf "  time ratio varnel/OBJ  %8.2f\n", md_s / obj_s
    printf "  varnel peak memory     %8.1f MB (%.2f x the input)\n", kb * 1024 / 1e6, kb * 1024 / mb
  }'
done
awk -v full="${unflex_seconds[1]}" -v half="${unflex_seconds[0.5]}" \
  'BEGIN { printf "varnel unflex time, full size / half size: %.2f\n", full / half }'
