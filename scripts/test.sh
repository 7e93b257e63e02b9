#!/usr/bin/env bash
# Builds every configuration and runs all tests:
#   win64, win32  the DLLs and their tests under Wine (in a private prefix
#                 and Xvfb display inside each build tree)
#   linux         the shared object and its tests, natively
#   linux-asan, linux-tsan  the same under the sanitizers
# Usage: scripts/test.sh [PRESET...]   (default: all of the above)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(win64 win32 linux linux-asan linux-tsan)
jobs=$(nproc)

log=$(mktemp)
trap 'rm -f "$log"' EXIT
passed=0
failed=0
failures=()
for preset in "${presets[@]}"; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" -DGMEM_BUILD_TESTS=ON >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: test"
  status=0
  ctest --preset "$preset" 2>&1 | tee "$log" || status=$?
  # "NN% tests passed, F tests failed out of T"
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
  bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$summary")
  if [ -z "$summary" ]; then total=1; bad=1; fi
  passed=$((passed + total - bad))
  failed=$((failed + bad))
  if [ "$status" -ne 0 ] || [ "$bad" -ne 0 ]; then failures+=("$preset"); fi
done

[ ${#failures[@]} -eq 0 ] || echo "failed configurations: ${failures[*]}"
echo "tests: $passed passed, $failed failed"
[ ${#failures[@]} -eq 0 ]
