#!/usr/bin/env bash
# Times every `varnel` operation on generated chains and wide trees of small bodies
# (bench/gen_body_tree.py) at several sizes, with `varnel unflex` of the same file for
# scale: user seconds and peak memory of the fastest of REPEATS runs (taken in turns over
# all rows), each operation's growth per doubling of the model (of the fastest runs, and the
# median of the rounds' own ratios), its ratio to unflex and its peak memory against the
# file.
#
# usage: bench/run_body_tree_ops.sh [REPEATS] [SIZES...]
#   Defaults: 3 repeats at 25000 50000 100000 bodies, both shapes (SHAPES="chain" or
#   SHAPES="wide" times one, to repeat a noisy table). Builds the release preset (or, when
#   VARNEL_BUILD_DIR is set, an optimised build there; when VARNEL_BIN is set, times that
#   binary and builds nothing), writes to bench/out/, prints one table per shape. Pin it to
#   a core yourself (taskset) on a shared machine.
set -euo pipefail

repeats=${1:-3}
shift || true
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(25000 50000 100000)
if [[ -n "${VARNEL_BIN:-}" ]]; then
  # A given binary (another build to compare with): nothing is built.
  repo=$(cd "$(dirname "$0")/.." && pwd)
  out="$repo/bench/out"
  mkdir -p "$out"
  varnel=$VARNEL_BIN
else
  source "$(dirname "$0")/bench_build.sh"
  cmake --build "$build" -j"${VARNEL_BUILD_JOBS:-3}" --target varnel >/dev/null
  varnel="$build/tool/varnel"
fi

# Prints "user_seconds peak_kb" of one run: the child's own resource usage, user time to the
# microsecond (the short runs of the smallest size would lose several per cent to a
# hundredth of a second).
time_once() {
  if ! python3 -c '
import os, subprocess, sys
with open(sys.argv[1], "w") as out, open(sys.argv[2], "w") as err:
    child = subprocess.Popen(sys.argv[4:], stdout=out, stderr=err)
    _, status, usage = os.wait4(child.pid, 0)
with open(sys.argv[3], "w") as f:
    f.write("%.6f %d\n" % (usage.ru_utime, usage.ru_maxrss))
sys.exit(os.waitstatus_to_exitcode(status))
' "$out/tree_step.txt" "$out/tree_err.txt" "$out/tree_rss.txt" "$@"; then
    cat "$out/tree_err.txt" "$out/tree_step.txt" >&2
    echo "failed: $*" >&2
    return 1
  fi
  tail -n 1 "$out/tree_rss.txt"
}

ops=(setbasetx setbaserot fixpolys stripgeo unflex untexture autogs scale renumber addprefix
     extractchain removechain removechain_keep removebodies removebodies_move reparent
     trimgeo trimgeo_body)

# run_op OP SHAPE N: the command line of one operation on the model of that shape and size.
op_args() {
  local op=$1 shape=$2 n=$3 base="$out/tree_${2}_$3"
  local in="$base.mdl" o="$out/tree_out.mdl" mid=$((n / 2))
  local top=b$mid
  [[ $shape == wide ]] && top=b1
  case $op in
    setbasetx) echo "setbasetx b* 0.5 $in $o" ;;
    setbaserot) echo "setbaserot b* 0 0 0.1 $in $o" ;;
    fixpolys | stripgeo | unflex | untexture | renumber) echo "$op $in $o" ;;
    autogs) echo "autogs $in $base.map $base.txt $o $out/tree_out.map" ;;
    scale) echo "scale 2 $in $o" ;;
    addprefix) echo "addprefix p_ $in $o" ;;
    extractchain) echo "extractchain -renumber_bodies -renumber_sysvars $top $in $o $base.map $out/tree_out.map" ;;
    removechain) [[ $shape == chain ]] && echo "removechain b2 $in $o" || echo "removechain b*[02468] $in $o" ;;
    removechain_keep)
      [[ $shape == chain ]] && echo "removechain -keep_geo b2 $in $o" || echo "removechain -keep_geo b*[02468] $in $o" ;;
    removebodies) echo "removebodies * $in $o" ;;
    removebodies_move) echo "removebodies -move_geo_to_parent b*[02468] $in $o" ;;
    reparent) [[ $shape == chain ]] && echo "reparent b$mid b1 $in $o" || echo "reparent b2 b$n $in $o" ;;
    trimgeo) echo "trimgeo -min_x 0 $in $o" ;;
    trimgeo_body) echo "trimgeo -body b$n -min_x 0 $in $o" ;;
  esac
}

for shape in ${SHAPES:-chain wide}; do
  declare -A sec=() kb=()
  declare -A file_kb=()
  for n in "${sizes[@]}"; do
    base="$out/tree_${shape}_$n"
    if [[ ! -s "$base.mdl" || "$repo/bench/gen_body_tree.py" -nt "$base.mdl" ]]; then
      python3 "$repo/bench/gen_body_tree.py" "$shape" "$n" "$base.mdl" "$base.map" "$base.txt"
    fi
    file_kb[$n]=$(( $(stat -c %s "$base.mdl") / 1024 ))
  done
  # The repeats go round all operations in turn, so that a busy spell of a shared machine
  # does not fall on every run of one row; each row keeps its fastest run. Within a round an
  # operation runs at every size back to back (in turn smallest and largest first), so
  # that each round gives growth figures of its own from runs close in time: on a virtual
  # machine whose speed drifts over minutes, fastest runs taken minutes apart can pair a
  # quick spell at one size with a slow one at the next.
  declare -A round=()
  for ((r = 0; r < repeats; r++)); do
    for op in "${ops[@]}"; do
      order=("${sizes[@]}")
      if ((r % 2 == 1)); then
        order=()
        for ((i = ${#sizes[@]} - 1; i >= 0; i--)); do order+=("${sizes[i]}"); done
      fi
      for n in "${order[@]}"; do
        read -r -a args < <(op_args "$op" "$shape" "$n")
        set -f
        read -r s k < <(time_once "$varnel" "${args[@]}")
        set +f
        round[$op,$n,$r]=$s
        if [[ -z "${sec[$op,$n]:-}" ]] || awk -v a="$s" -v b="${sec[$op,$n]}" 'BEGIN { exit !(a < b) }'; then
          sec[$op,$n]=$s
          kb[$op,$n]=$k
        fi
      done
    done
  done
  last=${sizes[-1]}
  printf '\n%s (file %.1f MB at %d bodies): user seconds per size (fastest run), growth per doubling\n' \
    "$shape" "$(awk -v k="${file_kb[$last]}" 'BEGIN { print k / 1024 }')" "$last"
  printf "(of the fastest runs, and the median of the rounds' own ratios), ratio to unflex and peak memory / file at %d\n" "$last"
  printf '%-18s' op
  for n in "${sizes[@]}"; do printf '%10s' "$n"; done
  printf '%8s%8s%8s%8s%8s%10s\n' grow1 grow2 round1 round2 xunflex mem/file
  for op in "${ops[@]}"; do
    printf '%-18s' "$op"
    for n in "${sizes[@]}"; do printf '%10.3f' "${sec[$op,$n]}"; done
    prev=""
    g=()
    m=()
    for n in "${sizes[@]}"; do
      if [[ -n $prev ]]; then
        g+=("$(awk -v a="${sec[$op,$n]}" -v b="${sec[$op,$prev]}" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')")
        m+=("$(for ((r = 0; r < repeats; r++)); do
                 awk -v a="${round[$op,$n,$r]}" -v b="${round[$op,$prev,$r]}" 'BEGIN { printf "%.6f\n", (b > 0 ? a / b : 0) }'
               done | sort -g | awk '{ v[NR] = $1 } END { printf "%.2f", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }')")
      fi
      prev=$n
    done
    printf '%8s' "${g[@]:-}"
    printf '%8s' "${m[@]:-}"
    awk -v a="${sec[$op,$last]}" -v u="${sec[unflex,$last]}" -v m="${kb[$op,$last]}" -v f="${file_kb[$last]}" \
      'BEGIN { printf "%8.2f%10.2f\n", (u > 0 ? a / u : 0), m / f }'
  done
  unset sec kb file_kb round
done
