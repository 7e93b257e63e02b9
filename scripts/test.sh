#!/usr/bin/env bash
# Builds every configuration and runs all tests:
#   win64, win32  the DLLs and their tests under Wine (in a private prefix
#                 and Xvfb display inside each build tree)
#   linux         the shared object and its tests, natively
#   linux-i386    the same for 32-bit x86 (after linux: its holders join
#                 the linux build's)
#   linux-asan, linux-tsan  the same under the sanitizers
# The Linux tests run with a /dev/shm of their own (scripts/private-shm.sh),
# so other runs and the user's own gmem programs do not disturb them.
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
  run=()
  case $preset in
    linux*) run=(bash scripts/private-shm.sh) ;;
  esac
  ctest=0
  # A test that fails is run once more before it counts as failed: Wine's
  # conhost.exe has been seen to crash after the console watch test, once
  # in several runs under load. Its crash dialog then hung the run; the
  # session shows none now (cmake/wine-session), but the crash itself is
  # still to be found.
  "${run[@]}" ctest --preset "$preset" --repeat until-pass:2 2>&1 | tee "$log" || ctest=$?
  # "NN% tests passed, F tests failed out of T"
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1) || true
  if [ -z "$summary" ]; then
    failed=$((failed + 1))
    fail "$preset (ctest, status $ctest, no test summary)"
    continue
  fi
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
  bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$summary")
  passed=$((passed + total - bad))
  if [ "$bad" -ne 0 ]; then
    failed=$((failed + bad))
    fail "$preset (tests: $bad of $total failed)"
  elif [ "$ctest" -ne 0 ]; then
    failed=$((failed + 1))
    fail "$preset (ctest, status $ctest, though no test failed)"
  fi
done

closing
[ ${#failures[@]} -eq 0 ]
