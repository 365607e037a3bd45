# Sourced by the benchmark scripts: sets $repo, $out (bench/out, created) and $build, and
# configures an optimised build there: the release preset, or, when VARNEL_BUILD_DIR is
# set, a Release build in that directory without tests. The caller builds its targets.
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out="$repo/bench/out"
mkdir -p "$out"

if [[ -n "${VARNEL_BUILD_DIR:-}" ]]; then
  build=$VARNEL_BUILD_DIR
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
    -DVARNEL_TESTS=OFF -DVARNEL_BENCH=ON >/dev/null
else
  build="$repo/build/release"
  (cd "$repo" && cmake --preset release >/dev/null)
fi

# large_model MDL OBJ SCALE [GENERATOR OPTIONS]: writes the generated model file and its OBJ
# twin unless both are there and newer than the generator.
large_model() {
  local mdl=$1 obj=$2 scale=$3
  shift 3
  if [[ ! -s "$mdl" || ! -s "$obj" || "$repo/bench/gen_large_model.py" -nt "$mdl" ]]; then
    python3 "$repo/bench/gen_large_model.py" "$@" "$mdl" "$obj" "$scale"
  fi
}
