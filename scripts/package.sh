#!/usr/bin/env bash
# Builds the packages users install:
#   deb    Debian's source package gmem_<version>.dsc (with its .tar.xz)
#          and, from it with dpkg-buildpackage, the amd64 packages
#          libgmem1, libgmem-dev, gmem-tools and their -dbgsym packages
#   deb-i386  the same binary packages for i386, built on amd64 with
#          gcc -m32 (dpkg-buildpackage -B -a i386); libgmem1 and
#          libgmem-dev install beside the amd64 ones
#   wheel  the Python module's Linux wheels, with the library in them:
#          gmem_shared_block-<version>-py3-none-manylinux2014_x86_64...whl
#          (glibc 2.17 and later) and ...-musllinux_1_2_x86_64.whl (the
#          library built for musl); and its source distribution,
#          gmem-shared-block-<version>.tar.gz, which builds the library
#   wheel-i386  the manylinux2014 i686 wheel, built with gcc -m32
#   win32  gmem-<version>-win32.zip, gmem-<version>-win32-debug.zip and
#          the win32 wheel
#   win64  the same for x86-64 (win_amd64)
# installing first what each kind needs (scripts/install-deps.sh), then
# copying the packages to build/packages. The Debian packages are built in
# a copy of the sources, DIR/deb/gmem-<version>, since dpkg-buildpackage
# writes beside the tree it builds.
# Usage: scripts/package.sh [--build-root DIR] [deb|deb-i386|wheel|wheel-i386|win32|win64 ...]
#   (default: all of them; DIR, default build, holds the trees and packages/)
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."
usage="usage: scripts/package.sh [--build-root DIR] [deb|deb-i386|wheel|wheel-i386|win32|win64 ...]"

root=build
if [ "${1:-}" = "--build-root" ]; then
  [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
  root=$2
  shift 2
fi
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(deb deb-i386 wheel wheel-i386 win32 win64)
for kind in "${kinds[@]}"; do
  case $kind in
    deb | deb-i386 | wheel | wheel-i386 | win32 | win64) ;;
    *) echo "package.sh: unknown package kind: $kind (deb, deb-i386, wheel, wheel-i386, win32 or win64)" >&2; exit 2 ;;
  esac
done

bash scripts/install-deps.sh "${kinds[@]}"
jobs=$(nproc)
mkdir -p "$root/packages"
out=$(cd "$root/packages" && pwd)

# debian_tree: a copy of the sources to build the Debian packages in,
# $source_tree (the files git knows of and has, and the new ones it does not
# ignore; all but build/ outside a git checkout), fresh for the first
# Debian kind of this run; $version and $arch, the packages'.
debian_dir=$root/deb
copied=false
debian_tree() {
  $copied && return
  version=$(dpkg-parsechangelog -S Version)
  arch=$(dpkg --print-architecture)
  source_tree=$debian_dir/gmem-$version
  rm -rf "$debian_dir"
  mkdir -p "$source_tree"
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard | grep -zv '^build/' |
      while IFS= read -r -d '' file; do
        if [ -e "$file" ] || [ -L "$file" ]; then printf '%s\0' "$file"; fi  # not deleted
      done | xargs -0 cp -P --parents -t "$source_tree"
  else
    tar -c --exclude=./build --exclude=./node_modules . | tar -x -C "$source_tree"
  fi
  copied=true
}

for kind in "${kinds[@]}"; do
  echo "== package.sh: $kind"
  made=()
  case $kind in
    deb | deb-i386)
      debian_tree
      # Binary packages only for i386: the source package is the amd64
      # build's. No tests to run in either (debian/rules builds none).
      # Each build's tree goes after it, out of a later source package.
      host=()
      [ "$kind" = deb-i386 ] && host=(-a i386 -B)
      (cd "$source_tree" &&
         DEB_BUILD_OPTIONS="parallel=$jobs nocheck" dpkg-buildpackage -us -uc "${host[@]}" &&
         dpkg-buildpackage -T clean "${host[@]:0:2}")
      if [ "$kind" = deb ]; then
        made=("$debian_dir"/gmem_"$version".{dsc,tar.xz} "$debian_dir"/gmem_"$version"_"$arch".{changes,buildinfo}
              "$debian_dir"/*_"$arch".deb)
      else
        made=("$debian_dir"/gmem_"$version"_i386.{changes,buildinfo} "$debian_dir"/*_i386.deb)
      fi
      ;;
    wheel | wheel-i386 | win32 | win64)
      # The wheel from the user's build of the library, with the module.
      tree=$root/$kind
      preset=$kind
      options=()
      case $kind in
        wheel) preset=release; options=(-DGMEM_BUILD_PYTHON=ON -DGMEM_BUILD_MUSL=ON) ;;
        wheel-i386) preset=release; options=(-DGMEM_BUILD_PYTHON=ON --toolchain cmake/linux-i386.cmake) ;;
      esac
      cmake --preset "$preset" -B "$tree" "${options[@]}" >/dev/null
      cmake --build "$tree" -j "$jobs"
      if [ "$kind" = win32 ] || [ "$kind" = win64 ]; then
        rm -rf "$tree/packages"
        (cd "$tree" && cpack)
      fi
      made=("$tree"/packages/*.zip "$tree"/python/dist/*.whl "$tree"/python/dist/*.tar.gz
            "$tree"/musl/python/dist/*.whl)
      ;;
  esac
  for file in "${made[@]}"; do
    [ -f "$file" ] || { echo "package.sh: $kind made no $file" >&2; exit 1; }
  done
  if [ ${#made[@]} -eq 0 ]; then
    echo "package.sh: $kind made no package" >&2
    exit 1
  fi
  cp "${made[@]}" "$out"/
  printf 'package.sh: made %s\n' "${made[@]##*/}"
done
echo "package.sh: the packages are in $out"
