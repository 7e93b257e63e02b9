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

log=$(mktemp)
trap 'rm -f "$log"' EXIT
passed=0
failed=0
failures=()

# fail WHAT: records a failure and says so at once.
fail() {
  failures+=("$1")
  echo "failed: $1"
}

# The closing lines: every failure again, then the counts.
closing() {
  [ ${#failures[@]} -eq 0 ] || printf 'failed: %s\n' "${failures[@]}"
  echo "tests: $passed passed, $failed failed"
}

# run_ctest PRESET CTEST-ARGS...: runs ctest on PRESET and adds its tests to
# the counts. A selection with no tests in it counts nothing.
run_ctest() {
  local preset=$1 ctest=0 summary total bad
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

status=0
bash scripts/install-deps.sh || status=$?
if [ "$status" -ne 0 ]; then
  failed=1
  fail "install-deps (status $status)"
  closing
  exit 1
fi

for preset in "${presets[@]}"; do
  echo "== $preset: configure and build"
  status=0
  # The linux run also builds the benchmarks, whose smoke tests keep them
  # from rotting; the preset alone needs none of their dependencies.
  options=(-DGMEM_BUILD_TESTS=ON)
  [ "$preset" = linux ] && options+=(-DGMEM_BUILD_BENCHMARKS=ON)
  cmake --preset "$preset" "${options[@]}" >/dev/null || status=$?
  if [ "$status" -ne 0 ]; then
    failed=$((failed + 1))
    fail "$preset (configure, status $status)"
    continue
  fi
  cmake --build --preset "$preset" -j "$jobs" || status=$?
  if [ "$status" -ne 0 ]; then
    failed=$((failed + 1))
    fail "$preset (build, status $status)"
    continue
  fi

  echo "== $preset: test"
  # Every failure counts the first time, but those of the tests labelled
  # flaky_outside_project: their flakiness is the platform's, not this
  # project's (the label's place in tests/ says why), so they alone are run
  # once more before a failure counts.
  run_ctest "$preset" -LE flaky_outside_project
  run_ctest "$preset" -L flaky_outside_project --repeat until-pass:2
done

closing
[ ${#failures[@]} -eq 0 ]
