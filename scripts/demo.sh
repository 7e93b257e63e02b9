#!/usr/bin/env bash
# The block's typical life across processes: A writes, B reads, A and B
# leave, C finds a fresh block. Shown under Wine with the 32-bit DLL (a
# 64-bit process joining the same block) and natively on Linux.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
for preset in win64 win32 linux; do
  echo "== building $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" --target gmem_demo >/dev/null
done

session=$PWD/build/win32/wine-session
cmake/wine-session start "$session"
trap 'cmake/wine-session stop "$session"' EXIT
joiner="Z:$(printf '%s' "$PWD/build/win64/bin/test_helper.exe" | tr / '\\')"

echo
echo "== Windows, under Wine: gmem.dll (32-bit); D is a 64-bit process"
GMEM_WINE_SESSION=$session cmake/wine-run build/win32/bin/gmem_demo.exe --joiner "$joiner"

echo
echo "== Linux: libgmem.so.1"
# In a /dev/shm of its own: the user's other gmem programs and runs do not
# share its block.
bash scripts/private-shm.sh build/linux/bin/gmem_demo
