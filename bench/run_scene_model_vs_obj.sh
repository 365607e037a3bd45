#!/usr/bin/env bash
# Times the scene model load (BagModel::read) of the large generated model against reading
# its description alone (BaMDModel::read) and against an OBJ parser reading the same mesh,
# at full and at half size, and reports the scene load's peak memory against the size of
# its input.
#
# usage: bench/run_scene_model_vs_obj.sh [REPEATS]
#   Builds the release preset (or, when VARNEL_BUILD_DIR is set, an optimised build in that
#   directory; VARNEL_BUILD_JOBS limits the compile jobs), writes its
#   inputs to bench/out/, and prints one block per size.
set -euo pipefail

source "$(dirname "$0")/bench_build.sh"
repeats=${1:-3}
cmake --build "$build" -j"${VARNEL_BUILD_JOBS:-4}" --target bench_scene_model_load bench_tinyobj >/dev/null

load="$build/bench/bench_scene_model_load"
tinyobj="$build/bench/bench_tinyobj"

. "$repo/bench/bench_timing.sh"

# The sizes take turns, round by round: a burst of load on a shared machine then falls on
# both sizes alike rather than on one size's whole series. Each measure keeps its best run;
# beside the ratio of the best scene loads, the median of the rounds' own ratios (each round
# times the full and the half model back to back) is printed.
declare -A best_s best_kb scene_vertices input_bytes load_kb
round_ratios=()
for scale in 1 0.5; do
  large_model "$out/large_$scale.mdl" "$out/large_$scale.obj" "$scale"
  input_bytes[$scale]=$(stat -c %s "$out/large_$scale.mdl")
done
keep_best() {  # keep_best KEY SECONDS KB
  if [[ -z "${best_s[$1]:-}" ]] || awk -v a="$2" -v b="${best_s[$1]}" 'BEGIN { exit !(a < b) }'; then
    best_s[$1]=$2
    best_kb[$1]=$3
    return 0
  fi
  return 1
}
for ((round = 0; round < repeats; round++)); do
  declare -A this_round=()
  for scale in 1 0.5; do
    mdl="$out/large_$scale.mdl"
    read -r s kb < <(repeats=1 time_best "$tinyobj" "$out/large_$scale.obj")
    keep_best "obj $scale" "$s" "$kb" || true
    read -r s kb < <(repeats=1 time_best "$load" md "$mdl")
    keep_best "md $scale" "$s" "$kb" || true
    read -r s kb < <(repeats=1 time_best "$load" scene "$mdl")
    this_round[$scale]=$s
    if keep_best "scene $scale" "$s" "$kb"; then
      # The load's own memory and the vertex count, as the bench printed them on its best run.
      load_kb[$scale]=$(awk '{ for (i = 1; i < NF; ++i) if ($i == "load_kb") print $(i + 1) }' "$out/step.txt")
      scene_vertices[$scale]=$(awk '{ for (i = 1; i < NF; ++i) if ($i == "vertices") print $(i + 1) }' "$out/step.txt")
    fi
  done
  round_ratios+=("$(awk -v f="${this_round[1]}" -v h="${this_round[0.5]}" 'BEGIN { printf "%.4f", f / h }')")
  unset this_round
done
for scale in 1 0.5; do
  awk -v scale="$scale" -v obj_s="${best_s[obj $scale]}" -v md_s="${best_s[md $scale]}" \
    -v sc_s="${best_s[scene $scale]}" -v kb="${best_kb[scene $scale]}" -v mb="${input_bytes[$scale]}" \
    -v own="${load_kb[$scale]:--1}" -v runs="$repeats" 'BEGIN {
    printf "scale %s (whole processes, best of %d runs)\n", scale, runs
    printf "  input description          %8.1f MB\n", mb / 1e6
    printf "  OBJ parser, same mesh      %8.3f s\n", obj_s
    printf "  description read alone    %8.3f s\n", md_s
    printf "  scene model load           %8.3f s\n", sc_s
    printf "  scene load / OBJ parse     %8.2f\n", sc_s / obj_s
    printf "  scene load / description   %8.2f\n", sc_s / md_s
    printf "  scene load peak memory     %8.1f MB (%.2f x the input)\n", kb * 1024 / 1e6, kb * 1024 / mb
    if (own >= 0)
      printf "  the load alone             %8.1f MB (%.2f x the input; peak RSS minus RSS before the load)\n", own * 1024 / 1e6, own * 1024 / mb
  }'
done
# The half-size model is not exactly half: its tori have 62 rings instead of 62.5, and its
# vertex numbers are shorter text. The time ratio is set against both measures of the model.
median=$(printf '%s\n' "${round_ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
awk -v full="${best_s[scene 1]}" -v half="${best_s[scene 0.5]}" -v median="$median" \
  -v fv="${scene_vertices[1]}" -v hv="${scene_vertices[0.5]}" -v fb="${input_bytes[1]}" -v hb="${input_bytes[0.5]}" \
  'BEGIN {
    printf "scene load time, full size / half size: %.3f (best runs), %.3f (median of the rounds), for %.3f x the vertices and %.3f x the input bytes\n",
      full / half, median, fv / hv, fb / hb
  }'
