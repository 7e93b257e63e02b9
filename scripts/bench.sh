#!/usr/bin/env bash
# Runs the benchmarks: natively on Linux (Release build), and gmem.dll
# (32-bit) under Wine in a private prefix and Xvfb display. Ends with the
# table of ratios to the baselines measured in the same run. The Linux
# benchmarks run with a /dev/shm of their own.
# Usage: scripts/bench.sh [Google Benchmark flags, e.g. --benchmark_filter=handoff]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)
echo "== building linux-bench and the Windows benchmark programs (win32)"
cmake --preset linux-bench >/dev/null
cmake --build --preset linux-bench -j "$jobs" >/dev/null
cmake --preset win32 -DGMEM_BUILD_BENCHMARKS=ON >/dev/null
cmake --build --preset win32 -j "$jobs" \
    --target gmem gmem_tool gmem_mapping_cycle_bench gmem_first_load_bench gmem_bench_section gmem_bench_empty >/dev/null

# What users get: the installed libraries, not the build trees' files.
echo "== installing both into build/*/bench-prefix"
linux_prefix=$PWD/build/linux-bench/bench-prefix
win32_prefix=$PWD/build/win32/bench-prefix
rm -rf "$linux_prefix" "$win32_prefix"
cmake --install build/linux-bench --prefix "$linux_prefix" >/dev/null
cmake --install build/win32 --prefix "$win32_prefix" >/dev/null
linux_lib_dir=$(dirname "$(find "$linux_prefix" -name libgmem.so.1 | head -n 1)")
# LoadLibraryA("gmem.dll") looks beside the program first.
wine_bin_dir=$PWD/build/win32/bench-bin
cp "$win32_prefix/bin/gmem.dll" "$wine_bin_dir/gmem.dll"

session=$PWD/build/linux-bench/wine-session
cmake/wine-session start "$session"
trap 'cmake/wine-session stop "$session"' EXIT

echo "== benchmarks ($(nproc) cores; the figures that matter are the ratios at the end)"
# In a /dev/shm of its own (scripts/private-shm.sh), so the user's other gmem
# programs and runs hold no block there and the sole-holder figures get one.
GMEM_WINE_SESSION=$session bash scripts/private-shm.sh \
  build/linux-bench/bin/gmem_bench --installed-lib-dir="$linux_lib_dir" --wine-bin-dir="$wine_bin_dir" "$@"
