#!/usr/bin/env bash
# Long runs of every round-trip fuzz target: each runs for the given minutes from its committed
# seed corpus (copied: libFuzzer adds to the corpus it is given), one target per core at a time,
# with the fuzz binaries of the asan preset (configured and built when absent).
#
#   scripts/fuzz_long.sh [-j JOBS] [-t TARGET]... MINUTES [FINDS_DIR]
#
# -t runs only the named targets (as "roundtrip_asf"); by default every round-trip target runs.
# JOBS (or VARNEL_FUZZ_JOBS) limits the targets run at once; the default is one per core.
# Finds (crash-*, leak-*, timeout-*, oom-*) are kept in FINDS_DIR, each named after its target
# (only this run's count);
# without FINDS_DIR they go to a new folder under $TMPDIR, named at the start. Prints per target
# the inputs run and how it ended; exits non-zero when any target found something or did not run.
set -uo pipefail

usage() { echo "usage: $0 [-j JOBS] [-t TARGET]... MINUTES [FINDS_DIR]" >&2; exit 2; }

jobs=${VARNEL_FUZZ_JOBS:-$(nproc)}
only=()
while getopts "j:t:" opt; do
  case $opt in
    j) jobs=$OPTARG ;;
    t) only+=("${OPTARG#fuzz_}") ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] && [ $# -le 2 ] || usage
minutes=$1
[[ $minutes =~ ^[0-9]+$ ]] && [ "$minutes" -gt 0 ] || { echo "MINUTES must be a whole number above 0" >&2; exit 2; }
[[ $jobs =~ ^[0-9]+$ ]] && [ "$jobs" -gt 0 ] || { echo "JOBS must be a whole number above 0" >&2; exit 2; }

# The finds folder as an absolute path: the targets run from the checkout.
if [ $# -eq 2 ]; then
  mkdir -p "$2" || exit 2
  finds=$(cd "$2" && pwd)
else
  finds=$(mktemp -d "${TMPDIR:-/tmp}/varnel-fuzz-finds.XXXXXX") || exit 2
fi

cd "$(dirname "$0")/.." || exit 2
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT

names=()
for src in fuzz/fuzz_roundtrip_*.cpp; do
  stem=$(basename "$src" .cpp)
  names+=("${stem#fuzz_}")
done
if [ ${#only[@]} -gt 0 ]; then
  for name in "${only[@]}"; do
    [ -f "fuzz/fuzz_$name.cpp" ] && [[ $name == roundtrip_* ]] || { echo "no round-trip target $name" >&2; exit 2; }
  done
  names=("${only[@]}")
fi
[ ${#names[@]} -gt 0 ] || { echo "no round-trip fuzz targets in fuzz/"; exit 1; }

missing=()
for name in "${names[@]}"; do
  [ -x "build/asan/fuzz/fuzz_$name" ] || missing+=("fuzz_$name")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "== asan: building ${missing[*]}"
  if ! { cmake --preset asan >/dev/null && cmake --build build/asan -j"$jobs" --target "${missing[@]}"; } \
      >"$work/build.txt" 2>&1; then
    tail -n 60 "$work/build.txt"; echo "build of the fuzz targets failed"; exit 1
  fi
fi

echo "== fuzz: ${#names[@]} round-trip targets, $minutes min each, $jobs at a time; finds in $finds"

fuzz_one() {
  local name=$1 corpus="$work/corpus-$1"
  mkdir -p "$corpus"
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
  "build/asan/fuzz/fuzz_$name" -max_total_time=$((minutes * 60)) -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$finds/$name-" "$corpus" >"$work/$name.txt" 2>&1
  echo $? >"$work/$name.status"
}
export -f fuzz_one
export work finds minutes

touch "$work/start"
printf '%s\n' "${names[@]}" | xargs -r -n 1 -P "$jobs" bash -c 'fuzz_one "$1"' _

status=0
for name in "${names[@]}"; do
  out="$work/$name.txt"
  # The inputs run: libFuzzer's final count, or else its last progress line.
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out" | tail -n 1)
  [ -n "$runs" ] || runs=$(grep -oE '^#[0-9]+' "$out" | tail -n 1 | tr -d '#')
  found=$(find "$finds" -maxdepth 1 -type f \( -name "$name-crash-*" -o -name "$name-leak-*" \
    -o -name "$name-timeout-*" -o -name "$name-oom-*" \) -newer "$work/start" | sort)
  rc=$(cat "$work/$name.status" 2>/dev/null || echo "not run")
  if [ -z "$found" ] && [ "$rc" = 0 ]; then
    echo "fuzz $name: ${runs:-0} inputs, ok"
  else
    status=1
    tail -n 40 "$out" | cut -c1-400
    echo "fuzz $name: ${runs:-0} inputs, FOUND (exit $rc)"
    [ -z "$found" ] || sed 's/^/  /' <<<"$found"
  fi
done
exit $status
