#!/usr/bin/env bash
# Builds the packages users install, each from its preset's build tree:
#   deb    the Debian packages libgmem1, libgmem-dev, gmem-tools and their
#          -dbgsym packages (build/deb: prefix /usr, Debian's hardening
#          flags)
#   deb-i386  the library's packages for i386, which install beside the
#          amd64 ones: libgmem1, libgmem-dev and libgmem1-dbgsym (no tool)
#   win32  gmem-<version>-win32.zip and gmem-<version>-win32-debug.zip
#   win64  the same for x86-64
# and from each tree the Python module's wheel, with that tree's library in
# it (gmem_shared_block-<version>-py3-none-<platform>.whl: manylinux_2_<n>_
# x86_64 from deb, win32, win_amd64), configuring and building each tree
# first, then copying the packages to build/packages.
# Usage: scripts/package.sh [--build-root DIR] [deb|deb-i386|win32|win64 ...]
#   (default: all four; DIR, default build, holds the trees and packages/)
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."

root=build
if [ "${1:-}" = "--build-root" ]; then
  [ $# -ge 2 ] || { echo "usage: scripts/package.sh [--build-root DIR] [deb|deb-i386|win32|win64 ...]" >&2; exit 2; }
  root=$2
  shift 2
fi
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(deb deb-i386 win32 win64)
for kind in "${kinds[@]}"; do
  case $kind in
    deb | deb-i386 | win32 | win64) ;;
    *) echo "package.sh: unknown package kind: $kind (deb, deb-i386, win32 or win64)" >&2; exit 2 ;;
  esac
done

bash scripts/install-deps.sh
jobs=$(nproc)
mkdir -p "$root/packages"
out=$(cd "$root/packages" && pwd)

for kind in "${kinds[@]}"; do
  tree=$root/$kind
  echo "== package.sh: $kind in $tree"
  options=()
  # dpkg-buildflags and dpkg-shlibdeps (run by cpack) for the packages'
  # architecture: the i386 one looks for libc in the i386 multiarch
  # directory first (libc6:i386, whose symbols give the Depends).
  case $kind in
    deb-i386) export DEB_HOST_ARCH=i386 ;;
    *) unset DEB_HOST_ARCH ;;
  esac
  if [ "$kind" = deb ] || [ "$kind" = deb-i386 ]; then
    # Debian's compiler and linker flags (hardening included), and the
    # changelog's date for the man page's and the files' time stamps.
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/debian/changelog -STimestamp)
    export SOURCE_DATE_EPOCH
    options=(
      "-DCMAKE_C_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)"
      "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
      "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)"
      "-DCMAKE_SHARED_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)"
    )
  fi
  cmake --preset "$kind" -B "$tree" "${options[@]}" >/dev/null
  cmake --build "$tree" -j "$jobs"
  rm -rf "$tree/packages"
  (cd "$tree" && cpack)
  made=("$tree"/packages/*.deb "$tree"/packages/*.zip "$tree"/python/dist/*.whl)
  if [ ${#made[@]} -eq 0 ]; then
    echo "package.sh: cpack made no package in $tree/packages" >&2
    exit 1
  fi
  cp "${made[@]}" "$out"/
  printf 'package.sh: made %s\n' "${made[@]##*/}"
done
echo "package.sh: the packages are in $out"
