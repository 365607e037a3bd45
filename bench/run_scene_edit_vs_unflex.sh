#!/usr/bin/env bash
# Times `varnel scale 2` (the scene-model load, edit and save) against `varnel unflex` (the
# description alone) on the large generated model at full and at half size, with the peak
# memory of each against the size of its input; then `varnel removebodies` on two models of
# equal vertex count, one of 64 bodies and one of 4096, removing every body and every
# other body.
#
# usage: bench/run_scene_edit_vs_unflex.sh [REPEATS]
#   Builds the release preset (or, when VARNEL_BUILD_DIR is set, an optimised build in that
#   directory), writes its inputs and outputs to bench/out/, and prints the figures.
set -euo pipefail

source "$(dirname "$0")/bench_build.sh"
repeats=${1:-3}
cmake --build "$build" -j"${VARNEL_BUILD_JOBS:-3}" --target varnel >/dev/null
varnel="$build/tool/varnel"

source "$repo/bench/bench_timing.sh"

file_mb() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.1f\n", b / 1048576 }'; }

declare -A seconds
for scale in 1 0.5; do
  name="large_$scale"
  mdl="$out/$name.mdl"
  large_model "$mdl" "$out/$name.obj" "$scale"
  read -r unflex unflex_kb < <(time_best "$varnel" unflex "$mdl" "$out/${name}_unflexed.mdl")
  read -r scaled scaled_kb < <(time_best "$varnel" scale 2 "$mdl" "$out/${name}_scaled.mdl")
  unflex_mb=$(awk -v k="$unflex_kb" 'BEGIN { printf "%.1f", k / 1024 }')
  scaled_mb=$(awk -v k="$scaled_kb" 'BEGIN { printf "%.1f", k / 1024 }')
  input_mb=$(file_mb "$mdl")
  seconds[unflex_$scale]=$unflex
  seconds[scale_$scale]=$scaled
  awk -v scale="$scale" -v u="$unflex" -v s="$scaled" -v um="$unflex_mb" -v sm="$scaled_mb" -v im="$input_mb" 'BEGIN {
    printf "model scale %s (input %.1f MB)\n", scale, im
    printf "  varnel unflex    %8.3f s  peak %7.1f MB (%.2f x input)\n", u, um, um / im
    printf "  varnel scale 2   %8.3f s  peak %7.1f MB (%.2f x input)  (%.2f x unflex)\n", s, sm, sm / im, s / u
  }'
done
for op in unflex scale; do
  awk -v op="$op" -v full="${seconds[${op}_1]}" -v half="${seconds[${op}_0.5]}" \
    'BEGIN { printf "%s time, full size / half size: %.2f\n", op, full / half }'
done

declare -A removal
for bodies in 64 4096; do
  mdl="$out/many_$bodies.mdl"
  if [[ ! -s "$mdl" || "$repo/bench/gen_many_bodies_model.py" -nt "$mdl" ]]; then
    python3 "$repo/bench/gen_many_bodies_model.py" "$mdl" "$bodies"
  fi
  read -r all _ < <(time_best "$varnel" removebodies '*' "$mdl" "$out/many_${bodies}_none.mdl")
  read -r even _ < <(time_best "$varnel" removebodies 'b*[02468]' "$mdl" "$out/many_${bodies}_odd.mdl")
  removal[all_$bodies]=$all
  removal[even_$bodies]=$even
  printf "%d bodies, 1048576 vertices: removebodies '*' %.3f s, removebodies 'b*[02468]' %.3f s\n" "$bodies" "$all" "$even"
done
awk -v a="${removal[all_4096]}" -v b="${removal[all_64]}" -v c="${removal[even_4096]}" -v d="${removal[even_64]}" \
  'BEGIN { printf "4096 bodies / 64 bodies: removebodies * %.2f, every other body %.2f\n", a / b, c / d }'
