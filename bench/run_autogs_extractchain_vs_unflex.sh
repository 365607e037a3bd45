#!/usr/bin/env bash
# Times `varnel autogs` and `varnel extractchain` of the whole body tree against
# `varnel unflex` on the large generated model (with a mapping of every body and a
# one-frame motion), at full and at half size, and reports each ratio and how the time
# grows with the model.
#
# usage: bench/run_autogs_extractchain_vs_unflex.sh [REPEATS]
#   Builds the release preset (or, when VARNEL_BUILD_DIR is set, an optimised build in that
#   directory; VARNEL_BUILD_JOBS limits the compile jobs), writes its inputs and outputs to
#   bench/out/, and prints one block per size.
set -euo pipefail

source "$(dirname "$0")/bench_build.sh"
repeats=${1:-3}
cmake --build "$build" -j"${VARNEL_BUILD_JOBS:-4}" --target varnel >/dev/null
varnel="$build/tool/varnel"

now_ns() { date +%s%N; }

# Prints the seconds of the fastest of $repeats runs of the command, which must succeed.
time_best() {
  local best_ns="" start end
  for ((r = 0; r < repeats; r++)); do
    start=$(now_ns)
    "$@" >/dev/null 2>"$out/stderr.txt" || { cat "$out/stderr.txt" >&2; return 1; }
    end=$(now_ns)
    if [[ -z "$best_ns" || $((end - start)) -lt $best_ns ]]; then best_ns=$((end - start)); fi
  done
  awk -v ns="$best_ns" 'BEGIN { printf "%.3f\n", ns / 1e9 }'
}

python3 "$repo/bench/gen_large_mapping.py" "$out/large.map" "$out/large_pose.txt"
declare -A seconds
for scale in 1 0.5; do
  name="large_$scale"
  mdl="$out/$name.mdl"
  large_model "$mdl" "$out/$name.obj" "$scale"
  unflex=$(time_best "$varnel" unflex "$mdl" "$out/${name}_unflexed.mdl")
  chain=$(time_best "$varnel" extractchain -renumber_bodies -renumber_sysvars body00 "$mdl" "$out/${name}_chain.mdl" \
    "$out/large.map" "$out/${name}_chain.map")
  autogs=$(time_best "$varnel" autogs "$mdl" "$out/large.map" "$out/large_pose.txt" "$out/${name}_gs.mdl" \
    "$out/${name}_gs.map")
  seconds[unflex_$scale]=$unflex
  seconds[chain_$scale]=$chain
  seconds[autogs_$scale]=$autogs
  awk -v scale="$scale" -v u="$unflex" -v c="$chain" -v a="$autogs" 'BEGIN {
    printf "scale %s\n", scale
    printf "  varnel unflex              %8.3f s\n", u
    printf "  varnel extractchain        %8.3f s  (%.2f x unflex)\n", c, c / u
    printf "  varnel autogs              %8.3f s  (%.2f x unflex)\n", a, a / u
  }'
done
for op in unflex chain autogs; do
  awk -v op="$op" -v full="${seconds[${op}_1]}" -v half="${seconds[${op}_0.5]}" \
    'BEGIN { printf "%s time, full size / half size: %.2f\n", op, full / half }'
done
