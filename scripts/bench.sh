#!/usr/bin/env bash
# Runs the benchmarks: natively on Linux (Release build), and gmem.dll
# (32-bit) under Wine in a private prefix and Xvfb display. Ends with the
# table of ratios to the baselines measured in the same run (bench/README.md
# says what each figure is). The Linux benchmarks run with a /dev/shm of
# their own.
#
# Usage: scripts/bench.sh [--prepare-only] [--build-root DIR] [Google Benchmark flags]
#   --prepare-only   builds and installs what the benchmarks measure, and
#                    stops there (a test does this from empty trees)
#   --build-root DIR the build trees' parent (default: build), one tree per
#                    preset, linux-bench and win32-bench
# e.g. scripts/bench.sh --benchmark_filter=handoff
set -euo pipefail
cd "$(dirname "$0")/.."

prepare_only=false
root=$PWD/build
while [ $# -gt 0 ]; do
  case $1 in
  --prepare-only) prepare_only=true; shift ;;
  --build-root) root=$(realpath -m "$2"); shift 2 ;;
  *) break ;;
  esac
done

$prepare_only || bash scripts/install-deps.sh
jobs=$(nproc)
linux_tree=$root/linux-bench
win32_tree=$root/win32-bench
# Each preset's whole build: whatever its install needs is built by default.
for preset in linux-bench win32-bench; do
  echo "== building $preset"
  cmake --preset "$preset" -B "$root/$preset" >/dev/null
  cmake --build "$root/$preset" -j "$jobs" >/dev/null
done

# What users get: the installed libraries, not the build trees' files.
echo "== installing both into */bench-prefix"
linux_prefix=$linux_tree/bench-prefix
win32_prefix=$win32_tree/bench-prefix
rm -rf "$linux_prefix" "$win32_prefix"
cmake --install "$linux_tree" --prefix "$linux_prefix" >/dev/null
cmake --install "$win32_tree" --prefix "$win32_prefix" >/dev/null
linux_lib_dir=$(dirname "$(find "$linux_prefix" -name libgmem.so.1 | head -n 1)")
# LoadLibraryA("gmem.dll") looks beside the program first.
wine_bin_dir=$win32_tree/bench-bin
cp "$win32_prefix/bin/gmem.dll" "$wine_bin_dir/gmem.dll"
$prepare_only && exit 0

session=$linux_tree/wine-session
cmake/wine-session start "$session"
trap 'cmake/wine-session stop "$session"' EXIT

echo "== benchmarks ($(nproc) cores; the figures that matter are the ratios at the end)"
# In a /dev/shm of its own (scripts/private-shm.sh), so the user's other gmem
# programs and runs hold no block there and the sole-holder figures get one.
GMEM_WINE_SESSION=$session bash scripts/private-shm.sh \
  "$linux_tree/bin/gmem_bench" --installed-lib-dir="$linux_lib_dir" --wine-bin-dir="$wine_bin_dir" "$@"

echo "== the load against the plain C library (bench/linux/load_ratios.py)"
bash scripts/private-shm.sh python3 bench/linux/load_ratios.py --floor "$linux_tree/bin/floor_calls" \
  "$linux_tree/bin/dlopen_host" \
  plain_c="$linux_tree/bench/plain_c_usual" plain_c_gmem_options="$linux_tree/bench/plain_c_gmem_options" \
  gmem="$linux_lib_dir"
