#!/usr/bin/env bash
# Runs every test: the debug build's unit and end-to-end tests (dev preset), the same tests once
# more in other surroundings (a long TMPDIR, another time zone, umask 077 and, when run as root,
# an unprivileged user), the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, and short runs of every fuzz target. One clang
# build (asan preset) serves both the sanitizer run and the fuzz targets.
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

# Each stage's wall time, printed when the next stage starts and at the end.
stage_name=""
stage_start=$SECONDS
stage() {
  [ -z "$stage_name" ] || echo "-- $stage_name: $((SECONDS - stage_start)) s"
  stage_name=$1; stage_start=$SECONDS
}

# Configures and builds a preset; a failed build counts as one failure.
build() {
  stage "$1 build"
  echo "== $1: configure and build"
  if { cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j"$jobs"; } >"$log/build-$1.txt" 2>&1; then
    return 0
  fi
  tail -n 60 "$log/build-$1.txt"; echo "build of $1 failed"; status=1; failed=$((failed + 1))
  return 1
}

# Runs ctest with the given arguments and adds the counts of its summary line
# ("100% tests passed, 0 tests failed out of 12"); no summary line counts as one failure.
run_ctest() {
  local name=$1; shift
  # Shows the tests that did not pass (not those whose names hold "Failed") and the summary.
  ctest "$@" -j"$jobs" --timeout 600 2>&1 | tee "$log/ctest-$name.txt" |
    grep -E '\*\*\*(Failed|Timeout|Exception)|\((Failed|Timeout)\)|tests passed' || true
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log/ctest-$name.txt" | tail -n 1)
  if [ -z "$line" ]; then status=1; failed=$((failed + 1)); return; fi
  local nfail total
  nfail=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
  passed=$((passed + total - nfail)); failed=$((failed + nfail))
  [ "$nfail" -eq 0 ] || status=1
}

# Runs every test program of a build once, each as one process (all its tests in it), side by
# side, the largest first, and adds the counts of GoogleTest's summary: each failing test counts
# once. A program that ends without its summary (a crash, a sanitizer report), or with a failing
# status and no failing test, counts as one failure. The dev run goes through ctest, a process per test, which shows that each test
# stands alone; here one process per program spares the sanitizer runtime's start for each test.
# Each program starts in its folder's tests/ as ctest starts it, through the path the build's
# tests reach the checkout by; VARNEL_RUN_AS, when set, is a command that runs it as another user.
run_programs() {
  local name=$1 dir=$2
  # The leak check's own thread crashed now and then (in the GL tests) reading dynamic TLS
  # records of libraries loaded at run time, such as Mesa's driver, which it learns of by
  # intercepting __tls_get_addr: without that interception it passes over them and finishes.
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1
  VARNEL_ROOT=$(sed -n 's/^VARNEL_TEST_SOURCE_ROOT:INTERNAL=//p' "$dir/CMakeCache.txt")
  export VARNEL_ROOT=${VARNEL_ROOT:-$PWD}
  run_program() {
    local bin=$1 out=$2 folder
    folder=$(dirname "${bin#"$3"/}")
    # shellcheck disable=SC2086 # VARNEL_RUN_AS is a command and its arguments, none with blanks
    (cd "$VARNEL_ROOT/$folder/tests" && LC_ALL=C timeout 1800 ${VARNEL_RUN_AS:-} "$bin" --gtest_brief=1) >"$out.txt" 2>&1
    echo $? >"$out.status"
  }
  export -f run_program
  local programs="$log/$name.programs"
  find "$dir" -path "$dir/install-consumer" -prune -o -name '*_tests' -type f -perm -u+x -printf '%s %p\n' |
    sort -rn | cut -d' ' -f2- >"$programs"
  xargs -r -I{} -P "$jobs" bash -c 'run_program "$1" "$2/$3-$(basename "$1")" "$4"' _ {} "$log" "$name" "$dir" <"$programs"
  local bin out nrun=0 nran npass nskip nfail summary before_pass=$passed before_fail=$failed
  while read -r bin; do
    nrun=$((nrun + 1)); out="$log/$name-$(basename "$bin")"
    # A program whose runner was stopped left no status: it counts as failed, not as absent.
    if [ ! -e "$out.status" ]; then
      echo "${out##*/}: ended without a status"; failed=$((failed + 1)); status=1; continue
    fi
    # The program's own summary follows its last "[==========] N tests ... ran." line (test
    # children it starts print theirs before).
    summary=$(awk '/^\[==========\] [0-9]+ tests? from .* ran\./ { s = "" } { s = s $0 "\n" } END { printf "%s", s }' "$out.txt")
    if ! grep -qE '^\[==========\] [0-9]+ tests? from' <<<"$summary"; then
      tail -n 40 "$out.txt"; echo "${out##*/}: ended without its summary (exit status $(cat "$out.status"))"; failed=$((failed + 1)); status=1; continue
    fi
    # The brief summary (--gtest_brief) has no "N tests, listed below" line: the failing tests are
    # those that ran and neither passed nor were skipped.
    nran=$(sed -nE 's/^\[==========\] ([0-9]+) tests? from .* ran\..*/\1/p' <<<"$summary" | tail -n 1)
    npass=$(sed -nE 's/^\[  PASSED  \] ([0-9]+) tests?\..*/\1/p' <<<"$summary"); npass=${npass:-0}
    nskip=$(sed -nE 's/^\[  SKIPPED \] ([0-9]+) tests?[.,].*/\1/p' <<<"$summary" | tail -n 1); nskip=${nskip:-0}
    nfail=$((nran - npass - nskip))
    passed=$((passed + npass)); failed=$((failed + nfail))
    if [ "$nfail" -gt 0 ]; then
      grep -E '^\[  FAILED  \]|^SUMMARY: ' "$out.txt"; echo "${out##*/}: $nfail failed"; status=1
    elif [ "$(cat "$out.status")" != 0 ]; then
      tail -n 40 "$out.txt"; echo "${out##*/}: exit status $(cat "$out.status")"; failed=$((failed + 1)); status=1
    fi
  done <"$programs"
  if [ "$nrun" -eq 0 ]; then echo "no test programs in $dir"; failed=$((failed + 1)); status=1; fi
  echo "$((passed - before_pass)) tests passed, $((failed - before_fail)) failed, in $nrun test programs"
}

# Every dev test program once more, whole, in surroundings unlike the first run's, so that a
# test that holds only at some checkout path, for some user, umask or time zone fails here on
# any machine. The dev build's tests reach the fixtures through a long path
# (VARNEL_TEST_LONG_PATH) in both runs; here besides:
# - a long TMPDIR (the scratch paths that tests make and print),
# - umask 077 and a time zone with an odd offset,
# - when run as root, an unprivileged user: the root of a user namespace mapped to "nobody"
#   (which keeps the owner's access to the checkout and build, but no privileges), else
#   setpriv to "nobody" when that user can reach the build; with neither, under CI the stage
#   fails, elsewhere the tests run as root once more.
# HOME and the system's own variables are not varied here: every test program sets them itself
# (toolkit/tests/test_surroundings_support.cpp).
other_surroundings() {
  local base="$log/surroundings"
  local tmp
  tmp="$base/$(printf 'a-long-temporary-directory-%.0s' 1 2 3 4 5 6)"
  mkdir -p "$tmp"
  local run_as=""
  if [ "$(id -u)" = 0 ]; then
    if unshare --user --map-user=65534 --map-group=65534 true 2>/dev/null; then
      run_as="unshare --user --map-user=65534 --map-group=65534 --"
    elif setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$PWD/build/dev/toolkit/toolkit_tests" 2>/dev/null; then
      run_as="setpriv --reuid=65534 --regid=65534 --clear-groups --"
      chmod 711 "$log"; chown -R 65534:65534 "$base"
    elif [ -n "${CI:-}" ]; then
      echo "the tests could not be run as an unprivileged user: neither a user namespace nor setpriv reaches the build"
      status=1; failed=$((failed + 1))
    else
      # A container without user namespaces, the checkout out of other users' reach: the
      # non-root branches are left to CI.
      echo "note: no unprivileged user can run the tests here; they run as root once more"
    fi
  fi
  (
    umask 077
    export TMPDIR="$tmp" TZ="ACT-9:30" VARNEL_RUN_AS="$run_as"
    run_programs surroundings "$PWD/build/dev"
    echo "$passed $failed $status" >"$log/surroundings.counts"
  )
  read -r passed failed status <"$log/surroundings.counts"
}

if build dev; then
  stage "dev tests"
  echo "== dev: tests"
  run_ctest dev --preset dev
  stage "dev tests in other surroundings"
  echo "== dev: tests in other surroundings"
  other_surroundings
fi

# Every function declared in the libraries' headers has a definition in the built libraries.
if [ -d build/dev ]; then
  stage "definitions check"
  echo "== dev: declared functions are defined"
  if scripts/check_definitions.sh build/dev >"$log/definitions.txt" 2>&1; then
    tail -n 1 "$log/definitions.txt"; passed=$((passed + 1))
  else
    tail -n 40 "$log/definitions.txt"; echo "definitions check FAILED"; status=1; failed=$((failed + 1))
  fi
fi

# Every call of the installed headers that can be handed its own memory has its line in
# scripts/own_memory_table.txt (a test row that hands it, or the reason no alias can change its
# result), every class with public fields its line in scripts/public_fields_table.txt, and every
# class or variable with state that outlives a call its line in scripts/kept_state_table.txt.
stage "own-memory inventory"
echo "== own-memory inventory"
if python3 scripts/own_memory_inventory.py --check >"$log/inventory.txt" 2>&1; then
  tail -n 1 "$log/inventory.txt"; passed=$((passed + 1))
else
  tail -n 40 "$log/inventory.txt"; echo "own-memory inventory FAILED"; status=1; failed=$((failed + 1))
fi

if ! command -v clang++ >/dev/null 2>&1; then
  echo "clang++ not found: the sanitizer tests and the fuzz targets need it"; status=1; failed=$((failed + 1))
elif build asan; then
  stage "asan tests"
  echo "== asan: tests"
  run_programs asan "$PWD/build/asan"
  run_ctest asan-install --preset asan -R '^install_consumer$'

  # Every fuzz target for a short run, side by side, one per core. Each starts from its
  # bundled corpus (copied: libFuzzer adds to the corpus it is given).
  # 15 s a target with eight cores or more; with fewer, the stage keeps about the same length
  # (at least 5 s a target), so that the whole command fits a two-core machine.
  stage "fuzz"
  fuzz_seconds=${VARNEL_FUZZ_SECONDS:-$(( jobs >= 8 ? 15 : (jobs * 15 + 7) / 8 > 5 ? (jobs * 15 + 7) / 8 : 5 ))}
  export fuzz_seconds
  echo "== fuzz: $fuzz_seconds s per target, $jobs at a time"
  fuzz_one() {
    local bin=$1 name
    name=$(basename "$bin"); name=${name#fuzz_}
    local corpus="$log/corpus-$name"; mkdir -p "$corpus"
    [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
    "$bin" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
      "$corpus" >"$log/fuzz-$name.txt" 2>&1
    echo $? >"$log/fuzz-$name.status"
  }
  export -f fuzz_one; export log
  find build/asan/fuzz -maxdepth 1 -name 'fuzz_*' -type f -perm -u+x | sort | xargs -r -n 1 -P "$jobs" bash -c 'fuzz_one "$1"' _
  nfuzz=0
  for bin in $(find build/asan/fuzz -maxdepth 1 -name 'fuzz_*' -type f -perm -u+x | sort); do
    name=$(basename "$bin"); name=${name#fuzz_}; nfuzz=$((nfuzz + 1))
    if [ "$(cat "$log/fuzz-$name.status" 2>/dev/null)" = 0 ]; then
      echo "fuzz $name: ok"; passed=$((passed + 1))
    else
      tail -n 40 "$log/fuzz-$name.txt"; echo "fuzz $name: FAILED"; status=1; failed=$((failed + 1))
    fi
  done
  if [ "$nfuzz" -eq 0 ]; then echo "no fuzz targets were built"; status=1; failed=$((failed + 1)); fi
fi

stage ""
echo "-- total: $SECONDS s"
echo "$passed passed, $failed failed"
exit $status
