#!/usr/bin/env bash
# The Debian packages as built: each holds exactly its files (owned by
# root, the libraries under the multiarch directory), and its control
# fields say what it needs: the library's Depends from dpkg-shlibdeps
# (libc6), the others the library of the same version; the library has
# the shlibs and symbols files and the ldconfig trigger; the tool carries
# no run path.
#   check_debs.sh <directory of the .deb files> <version>
set -euo pipefail
dir=$1
version=$2
arch=$(dpkg --print-architecture)
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lib=usr/lib/$triplet
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# package: its files ("link -> target" for a link), its Section, and a
# regular expression its whole Depends must match.
declare -A files section depends
files[libgmem1]="$lib/libgmem.so.1 -> libgmem.so.$version
$lib/libgmem.so.$version"
section[libgmem1]=libs
depends[libgmem1]="libc6 \(>= [0-9.]+\)"
files[libgmem-dev]="usr/include/gmem.h
usr/include/gmem.hpp
$lib/libgmem.so -> libgmem.so.1
$lib/cmake/gmem/gmemConfig.cmake
$lib/cmake/gmem/gmemConfigVersion.cmake
$lib/cmake/gmem/gmemTargets.cmake
$lib/cmake/gmem/gmemTargets-relwithdebinfo.cmake
$lib/pkgconfig/gmem.pc
usr/share/man/man3/GetBlock.3.gz"
section[libgmem-dev]=libdevel
depends[libgmem-dev]="libgmem1 \(= $version\)"
files[gmem-tools]="usr/bin/gmem
usr/share/man/man1/gmem.1.gz
usr/share/bash-completion/completions/gmem"
section[gmem-tools]=utils
depends[gmem-tools]="libgmem1 \(= $version\), libc6 \(>= [0-9.]+\), libgcc-s1 \(>= [0-9.]+\), libstdc\+\+6 \(>= [0-9.]+\)"
files[gmem-dbg]="usr/lib/debug/$lib/libgmem.so.$version.debug
usr/lib/debug/usr/bin/gmem.debug"
section[gmem-dbg]=debug
depends[gmem-dbg]="libgmem1 \(= $version\)"

extracted=$(mktemp -d)
trap 'rm -rf "$extracted"' EXIT

for package in libgmem1 libgmem-dev gmem-tools gmem-dbg; do
  deb=$dir/${package}_${version}_${arch}.deb
  if [ ! -f "$deb" ]; then
    fail "$deb was not made"
    continue
  fi
  expected=$(printf '%s\nusr/share/doc/%s/changelog.gz\nusr/share/doc/%s/copyright\n' \
             "${files[$package]}" "$package" "$package" | sort)
  # "-rw-r--r-- root/root 123 2026-12-22 12:00 ./usr/bin/gmem" (-> target)
  actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { $1 = $3 = $4 = $5 = ""; print }' |
           sed -E 's/^ +//; s/^([^ ]+) +\.\//\1 /' | sort -k2)
  owners=$(awk '{ print $1 }' <<<"$actual" | sort -u)
  [ "$owners" = root/root ] || fail "$package: files owned by $owners, not root/root"
  paths=$(sed -E 's/^[^ ]+ //' <<<"$actual" | sort)
  [ "$paths" = "$expected" ] || fail "$package holds:
$paths
expected:
$expected"

  for field in Package Version Architecture Section Depends Maintainer; do
    value=$(dpkg-deb -f "$deb" "$field")
    case $field in
      Package) want=$package ;;
      Version) want=$version ;;
      Architecture) want=$arch ;;
      Section) want=${section[$package]} ;;
      Depends) [[ $value =~ ^${depends[$package]}$ ]] && want=$value || want="/${depends[$package]}/" ;;
      Maintainer) [[ $value =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] && want=$value || want="Name <address>" ;;
    esac
    [ "$value" = "$want" ] || fail "$package: $field is \"$value\", expected $want"
  done
  dpkg-deb -x "$deb" "$extracted"
  dpkg-deb -e "$deb" "$extracted/control-$package"
done

control=$extracted/control-libgmem1
[ "$(cat "$control/shlibs" 2>/dev/null)" = "libgmem 1 libgmem1 (>= $version)" ] ||
  fail "libgmem1's shlibs: $(cat "$control/shlibs" 2>&1)"
grep -qx 'activate-noawait ldconfig' "$control/triggers" 2>/dev/null || fail "libgmem1 has no ldconfig trigger"
grep -q '^ GetBlock@Base ' "$control/symbols" 2>/dev/null || fail "libgmem1's symbols file has no GetBlock"
if readelf -d "$extracted/usr/bin/gmem" | grep -Eq 'R(UN)?PATH'; then
  fail "usr/bin/gmem has a run path: $(readelf -d "$extracted/usr/bin/gmem" | grep -E 'R(UN)?PATH')"
fi
soname=$(readelf -d "$extracted/$lib/libgmem.so.$version" | sed -nE 's/.*Library soname: \[(.*)\]/\1/p')
[ "$soname" = libgmem.so.1 ] || fail "the library's soname is \"$soname\""

# libgmem-dev's description names what it ships; every copyright grants
# the MIT licence, Expat in Debian's format.
description=$(dpkg-deb -f "$dir/libgmem-dev_${version}_${arch}.deb" Description 2>&1 | tr -s ' \n' '  ')
for shipped in gmem.h gmem.hpp libgmem.so "CMake package" gmem.pc "GetBlock(3)"; do
  [[ $description == *"$shipped"* ]] || fail "libgmem-dev's description does not name $shipped: $description"
done
for package in libgmem1 libgmem-dev gmem-tools gmem-dbg; do
  copyright=$extracted/usr/share/doc/$package/copyright
  grep -qx 'License: Expat' "$copyright" 2>/dev/null && grep -qx 'Copyright: [0-9]* The gmem authors' "$copyright" &&
    grep -q '^ Permission is hereby granted, free of charge' "$copyright" ||
    fail "$package's copyright grants no MIT (Expat) licence: $(head -8 "$copyright" 2>&1)"
done

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "$dir: libgmem1, libgmem-dev, gmem-tools and gmem-dbg $version hold their files and need what they use"
