#!/usr/bin/env bash
# Runs every test: the debug build's unit and end-to-end tests, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, and short runs of every fuzz target.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
log=$(mktemp -d)
trap 'rm -rf "$log"; [ -z "${xvfb_pid:-}" ] || kill "$xvfb_pid" 2>/dev/null' EXIT
# The GL tests draw on a display: without one, a private Xvfb serves this run (both presets)
# and is ended by its process id on exit.
if [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$log/display" >"$log/xvfb.txt" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$log/display" ] && break; sleep 0.1; done
  if [ -s "$log/display" ]; then export DISPLAY=":$(tr -d '[:space:]' <"$log/display")"
  else echo "Xvfb did not start:"; cat "$log/xvfb.txt"; fi
fi
status=0
passed=0
failed=0

# Adds the counts of a ctest summary line ("100% tests passed, 0 tests failed out of 12").
count() {
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1)
  if [ -z "$line" ]; then failed=$((failed + 1)); return; fi
  local nfail total
  nfail=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
  passed=$((passed + total - nfail)); failed=$((failed + nfail))
}

for preset in dev asan; do
  echo "== $preset: configure and build"
  if ! { cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j"$jobs"; } >"$log/build-$preset.txt" 2>&1; then
    tail -n 60 "$log/build-$preset.txt"; echo "build of $preset failed"; status=1; failed=$((failed + 1)); continue
  fi
  echo "== $preset: tests"
  ctest --preset "$preset" -j"$jobs" --timeout 600 2>&1 | tee "$log/ctest-$preset.txt" | grep -E '(Failed|\*\*\*|tests passed)' || true
  if grep -qE 'tests passed, 0 tests failed' "$log/ctest-$preset.txt"; then :; else status=1; fi
  count "$log/ctest-$preset.txt"
done

# Once more, the debug build's tests under a long temporary directory: expected texts and
# scratch paths must not depend on its length.
longtmp="$log/$(printf 'a-long-temporary-directory-%.0s' 1 2 3 4 5 6)"
if mkdir -p "$longtmp" && [ -d build/dev ]; then
  echo "== dev: tests with a long TMPDIR"
  TMPDIR="$longtmp" ctest --preset dev -j"$jobs" --timeout 600 2>&1 | tee "$log/ctest-longtmp.txt" | grep -E '(Failed|\*\*\*|tests passed)' || true
  if grep -qE 'tests passed, 0 tests failed' "$log/ctest-longtmp.txt"; then :; else status=1; fi
  count "$log/ctest-longtmp.txt"
fi

if command -v clang++ >/dev/null 2>&1 && [ -n "$(ls fuzz/fuzz_*.cpp 2>/dev/null)" ]; then
  echo "== fuzz: build"
  if { cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j"$jobs"; } >"$log/build-fuzz.txt" 2>&1; then
    for bin in build/fuzz/fuzz/fuzz_*; do
      [ -x "$bin" ] || continue
      name=$(basename "$bin"); name=${name#fuzz_}
      corpus="$log/corpus-$name"; mkdir -p "$corpus"
      [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
      if "$bin" -max_total_time="${VARNEL_FUZZ_SECONDS:-15}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
           "$corpus" >"$log/fuzz-$name.txt" 2>&1; then
        echo "fuzz $name: ok"; passed=$((passed + 1))
      else
        tail -n 40 "$log/fuzz-$name.txt"; echo "fuzz $name: FAILED"; status=1; failed=$((failed + 1))
      fi
    done
  else
    tail -n 60 "$log/build-fuzz.txt"; echo "fuzz build failed"; status=1; failed=$((failed + 1))
  fi
fi

echo "$passed passed, $failed failed"
exit $status
