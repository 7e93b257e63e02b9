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

passed=0
failed=0
failures=()
for preset in "${presets[@]}"; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: test"
  if ctest --preset "$preset"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failures+=("$preset")
  fi
done

echo "== configurations: $passed passed, $failed failed${failures:+ (${failures[*]})}"
[ "$failed" -eq 0 ]
