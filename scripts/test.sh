#!/usr/bin/env bash
# Builds every configuration and runs all tests:
#   win64, win32  the DLLs and their tests under Wine (in a private prefix
#                 and Xvfb display inside each build tree)
#   linux         the shared object and its tests, natively
#   linux-i386    the same for 32-bit x86 (after linux: its holders join
#                 the linux build's)
#   linux-asan, linux-tsan  the same under the sanitizers
# Each Linux test runs with a /dev/shm of its own (scripts/private-shm.sh,
# as tests/CMakeLists.txt adds it), so other runs and the user's own gmem
# programs neither disturb them nor are disturbed.
# Usage: scripts/test.sh [PRESET...]   (default: all of the above)
#
# Three lanes run at once, each in the order given: the Windows presets, the
# native Linux ones and the sanitizer ones (a preset's peer, whose programs
# its tests run beside its own, is built earlier in the same lane); each
# line a lane prints starts with its name.
# GMEM_TEST_LANES=1 runs everything in one lane, one preset after another.
#
# Whatever a preset does, the others still run, and the last line is always
#   tests: N passed, N failed
# (CTest's tests over all presets; a configure, build or ctest failure that
# leaves no failed test in CTest's summary counts as one failed). The exit
# status is non-zero when anything failed.
set -euo pipefail
cd "$(dirname "$0")/.."

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(win64 win32 linux linux-i386 linux-asan linux-tsan)
jobs=$(nproc)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each lane keeps its counts and failures in files of its own under $work:
# LANE.passed, LANE.failed (numbers) and LANE.failures (a line each).
lane=""
passed=0
failed=0

# fail WHAT: records a failure and says so at once.
fail() {
  echo "$1" >>"$work/$lane.failures"
  echo "failed: $1"
}

# run_ctest PRESET CTEST-ARGS...: runs ctest on PRESET and adds its tests to
# the counts. A selection with no tests in it counts nothing.
run_ctest() {
  local preset=$1 ctest=0 summary total bad log="$work/$lane.ctest.log"
  shift
  if ctest --preset "$preset" -N "$@" 2>/dev/null | grep -qx 'Total Tests: 0'; then
    return
  fi
  ctest --preset "$preset" "$@" 2>&1 | tee "$log" || ctest=$?
  # "NN% tests passed, F tests failed out of T"
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1) || true
  if [ -z "$summary" ]; then
    failed=$((failed + 1))
    fail "$preset (ctest $*, status $ctest, no test summary)"
    return
  fi
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
  bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$summary")
  passed=$((passed + total - bad))
  if [ "$bad" -ne 0 ]; then
    failed=$((failed + bad))
    fail "$preset (tests: $bad of $total failed)"
  elif [ "$ctest" -ne 0 ]; then
    failed=$((failed + 1))
    fail "$preset (ctest $*, status $ctest, though no test failed)"
  fi
}

# run_preset PRESET: configures, builds and tests one preset.
run_preset() {
  local preset=$1 status=0
  echo "== $preset: configure and build"
  # The linux run also builds the benchmarks, whose smoke tests keep them
  # from rotting; the preset alone needs none of their dependencies.
  local options=(-DGMEM_BUILD_TESTS=ON)
  [ "$preset" = linux ] && options+=(-DGMEM_BUILD_BENCHMARKS=ON)
  cmake --preset "$preset" "${options[@]}" >/dev/null || status=$?
  if [ "$status" -ne 0 ]; then
    failed=$((failed + 1))
    fail "$preset (configure, status $status)"
    return
  fi
  cmake --build --preset "$preset" -j "$jobs" || status=$?
  if [ "$status" -ne 0 ]; then
    failed=$((failed + 1))
    fail "$preset (build, status $status)"
    return
  fi

  echo "== $preset: test"
  # Every failure counts the first time, but those of the tests labelled
  # flaky_outside_project: their flakiness is the platform's, not this
  # project's (the label's place in tests/ says why), so they alone are run
  # once more before a failure counts.
  run_ctest "$preset" -LE flaky_outside_project
  run_ctest "$preset" -L flaky_outside_project --repeat until-pass:2
}

# run_lane NAME PRESET...: the presets one after another, every line
# marked with the lane's name; the counts go to the lane's files.
run_lane() {
  lane=$1
  shift
  : >"$work/$lane.failures"
  local preset
  for preset in "$@"; do
    run_preset "$preset"
  done
  echo "$passed" >"$work/$lane.passed"
  echo "$failed" >"$work/$lane.failed"
}

# The closing lines: every failure again, then the counts over all lanes.
closing() {
  local all_passed=0 all_failed=0 name
  for name in "$@"; do
    all_passed=$((all_passed + $(cat "$work/$name.passed" 2>/dev/null || echo 0)))
    all_failed=$((all_failed + $(cat "$work/$name.failed" 2>/dev/null || echo 1)))
    [ -s "$work/$name.failures" ] && sed 's/^/failed: /' "$work/$name.failures"
  done
  echo "tests: $all_passed passed, $all_failed failed"
  [ "$all_failed" -eq 0 ]
}

status=0
bash scripts/install-deps.sh || status=$?
if [ "$status" -ne 0 ]; then
  lane=setup
  echo 0 >"$work/setup.passed"
  echo 1 >"$work/setup.failed"
  fail "install-deps (status $status)"
  closing setup
  exit 1
fi

windows=()
sanitizers=()
others=()
for preset in "${presets[@]}"; do
  case "$preset" in
    win*) windows+=("$preset") ;;
    *-asan | *-tsan) sanitizers+=("$preset") ;;
    *) others+=("$preset") ;;
  esac
done

if [ "${GMEM_TEST_LANES:-2}" = 1 ]; then
  run_lane all "${presets[@]}"
  closing all
  exit
fi

lanes=()
pids=()
# start_lane NAME PRESET...: one lane in the background, its lines marked.
start_lane() {
  local name=$1
  shift
  [ $# -gt 0 ] || return 0
  lanes+=("$name")
  (run_lane "$name" "$@" 2>&1 | sed -u "s/^/[$name] /") &
  pids+=($!)
}
start_lane windows "${windows[@]+"${windows[@]}"}"
start_lane linux "${others[@]+"${others[@]}"}"
start_lane sanitizers "${sanitizers[@]+"${sanitizers[@]}"}"
for pid in "${pids[@]}"; do wait "$pid" || true; done
closing "${lanes[@]}"
