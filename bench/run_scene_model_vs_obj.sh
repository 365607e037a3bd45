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

declare -A scene_seconds scene_vertices input_bytes
for scale in 1 0.5; do
  name="large_$scale"
  mdl="$out/$name.mdl"
  obj="$out/$name.obj"
  large_model "$mdl" "$obj" "$scale"
  read -r obj_s _ < <(time_best "$tinyobj" "$obj")
  read -r md_s _ < <(time_best "$load" md "$mdl")
  read -r scene_s scene_kb < <(time_best "$load" scene "$mdl")
  # The load's own memory, as the bench printed it on its last run.
  load_kb=$(awk '{ for (i = 1; i < NF; ++i) if ($i == "load_kb") print $(i + 1) }' "$out/step.txt")
  vertices=$(awk '{ for (i = 1; i < NF; ++i) if ($i == "vertices") print $(i + 1) }' "$out/step.txt")
  scene_seconds[$scale]=$scene_s
  scene_vertices[$scale]=$vertices
  mdl_bytes=$(stat -c %s "$mdl")
  input_bytes[$scale]=$mdl_bytes
  awk -v scale="$scale" -v obj_s="$obj_s" -v md_s="$md_s" -v sc_s="$scene_s" -v kb="$scene_kb" -v mb="$mdl_bytes" \
    -v own="${load_kb:--1}" 'BEGIN {
    printf "scale %s (whole processes, best of the runs)\n", scale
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
awk -v full="${scene_seconds[1]}" -v half="${scene_seconds[0.5]}" \
  -v fv="${scene_vertices[1]}" -v hv="${scene_vertices[0.5]}" -v fb="${input_bytes[1]}" -v hb="${input_bytes[0.5]}" \
  'BEGIN {
    printf "scene load time, full size / half size: %.3f for %.3f x the vertices and %.3f x the input bytes\n",
      full / half, fv / hv, fb / hb
  }'
