#!/usr/bin/env bash
# The Debian packages as dpkg-buildpackage builds them from debian/: each
# holds exactly its files (owned by root, the libraries under the multiarch
# directory, the debug files under their build IDs in a -dbgsym package per
# binary package), and its control
# fields say what it needs: the library's Depends from dpkg-shlibdeps
# (libc6), the others the package they serve, of the same version. The
# library and its development files are Multi-Arch: same, so what they
# share with another architecture's build must be byte for byte the same:
# no compressed file carries a name or a time. The library has the shlibs
# and symbols files and the ldconfig trigger, and no maintainer script;
# the tool carries no run path. Each debug package names its build IDs.
# Each copyright file grants LICENSE's terms, word for word. The source
# package unpacks into the sources.
#   check_debs.sh <directory of the .deb files> <version> <LICENSE>
set -euo pipefail
dir=$1
version=$2
license=$3
arch=$(dpkg --print-architecture)
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lib=usr/lib/$triplet
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# package: its files ("link -> target" for a link; BUILD-ID stands for
# the build ID of the binary the debug file is of), its Section, its
# Multi-Arch ("no" for none), and a regular expression its whole Depends
# must match.
declare -A files section multiarch depends
files[libgmem1]="$lib/libgmem.so.1 -> libgmem.so.$version
$lib/libgmem.so.$version
usr/share/lintian/overrides/libgmem1"
section[libgmem1]=libs
multiarch[libgmem1]=same
depends[libgmem1]="libc6 \(>= [0-9.]+\)"
files[libgmem-dev]="usr/include/gmem.h
usr/include/gmem.hpp
$lib/libgmem.so -> libgmem.so.1
$lib/cmake/gmem/gmemConfig.cmake
$lib/cmake/gmem/gmemConfigVersion.cmake
$lib/cmake/gmem/gmemTargets.cmake
$lib/cmake/gmem/gmemTargets-none.cmake
$lib/pkgconfig/gmem.pc
usr/share/man/man3/GetBlock.3.gz"
section[libgmem-dev]=libdevel
multiarch[libgmem-dev]=same
depends[libgmem-dev]="libgmem1 \(= $version\)"
files[gmem-tools]="usr/bin/gmem
usr/share/man/man1/gmem.1.gz
usr/share/bash-completion/completions/gmem"
section[gmem-tools]=utils
multiarch[gmem-tools]=no
depends[gmem-tools]="libgmem1 \(= $version\), libc6 \(>= [0-9.]+\), libgcc-s1 \(>= [0-9.]+\), libstdc\+\+6 \(>= [0-9.]+\)"
files[libgmem1-dbgsym]="usr/lib/debug/.build-id/BUILD-ID.debug"
section[libgmem1-dbgsym]=debug
multiarch[libgmem1-dbgsym]=same
depends[libgmem1-dbgsym]="libgmem1 \(= $version\)"
files[gmem-tools-dbgsym]="usr/lib/debug/.build-id/BUILD-ID.debug"
section[gmem-tools-dbgsym]=debug
multiarch[gmem-tools-dbgsym]=no
depends[gmem-tools-dbgsym]="gmem-tools \(= $version\)"
# The binary each debug package is of; its documentation is that package's.
declare -A described=([libgmem1-dbgsym]="libgmem1:$lib/libgmem.so.$version"
                      [gmem-tools-dbgsym]="gmem-tools:usr/bin/gmem")
packages=(libgmem1 libgmem-dev gmem-tools libgmem1-dbgsym gmem-tools-dbgsym)

# build_id_path <file>: its build ID as a debug file's place under
# .build-id: the first two hex digits, a slash, the rest.
build_id_path() {
  readelf -n "$1" | sed -nE 's/^ *Build ID: ([0-9a-f]{2})([0-9a-f]+)$/\1\/\2/p'
}

extracted=$(mktemp -d)
trap 'rm -rf "$extracted"' EXIT

for package in "${packages[@]}"; do
  deb=$dir/${package}_${version}_${arch}.deb
  if [ ! -f "$deb" ]; then
    fail "$deb was not made"
    continue
  fi
  package_files=${files[$package]}
  if [ -n "${described[$package]:-}" ]; then
    # Its binary's package comes earlier in the list, so is extracted.
    binary=$extracted/${described[$package]#*:}
    id=$(build_id_path "$binary")
    [ -n "$id" ] || fail "$package: ${described[$package]} has no build ID"
    package_files=${package_files//BUILD-ID/$id}
  fi
  if [ -n "${described[$package]:-}" ]; then
    docs="usr/share/doc/$package -> ${described[$package]%%:*}"
  else
    docs="usr/share/doc/$package/changelog.gz
usr/share/doc/$package/copyright"
  fi
  expected=$(printf '%s\n%s\n' "$package_files" "$docs" | sort)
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

  for field in Package Version Architecture Section Multi-Arch Depends Maintainer; do
    value=$(dpkg-deb -f "$deb" "$field")
    case $field in
      Package) want=$package ;;
      Version) want=$version ;;
      Architecture) want=$arch ;;
      Section) want=${section[$package]} ;;
      Multi-Arch) want=${multiarch[$package]} ;;
      Depends) [[ $value =~ ^${depends[$package]}$ ]] && want=$value || want="/${depends[$package]}/" ;;
      Maintainer) [[ $value =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] && want=$value || want="Name <address>" ;;
    esac
    [ "$value" = "$want" ] || fail "$package: $field is \"$value\", expected $want"
  done
  dpkg-deb -x "$deb" "$extracted"
  dpkg-deb -e "$deb" "$extracted/control-$package"
  for script in preinst postinst prerm postrm; do
    [ ! -e "$extracted/control-$package/$script" ] ||
      fail "$package has a $script: $(cat "$extracted/control-$package/$script")"
  done
  if [ "${multiarch[$package]}" = same ]; then
    # gzip's header: flags at byte 3 (8 = a file name follows), the time
    # in bytes 4 to 7.
    while read -r path; do
      header=$(dd if="$extracted/$path" bs=1 count=8 status=none | od -An -tx1 | tr -d ' \n')
      [ $((0x${header:6:2} & 8)) -eq 0 ] && [ "${header:8:8}" = 00000000 ] ||
        fail "$package: $path keeps a file name or a time in its gzip header ($header)"
    done < <(sed -E 's/ -> .*//' <<<"$paths" | grep '\.gz$')
  fi
done
for package in "${!described[@]}"; do
  binary=$extracted/${described[$package]#*:}
  debug_file=$extracted/usr/lib/debug/.build-id/$(build_id_path "$binary").debug
  # Each section table whole, before it is searched: grep -q would stop
  # reading early, and under pipefail readelf's broken pipe fails the test.
  debug_sections=$(readelf -S "$debug_file" 2>/dev/null) || true
  binary_sections=$(readelf -S "$binary")
  if [[ $debug_sections != *.debug_info* ]]; then
    fail "$package: the debug file of ${described[$package]} has no .debug_info"
  fi
  if [[ $binary_sections == *.debug_info* ]]; then
    fail "${described[$package]} is not stripped"
  fi
  # Build-Ids, as in Debian's -dbgsym packages: what finds the package of
  # a binary's debug file.
  build_ids=$(dpkg-deb -f "$dir/${package}_${version}_${arch}.deb" Build-Ids)
  [ "$build_ids" = "$(build_id_path "$binary" | tr -d /)" ] ||
    fail "$package: Build-Ids is \"$build_ids\", not the build ID of ${described[$package]}"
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
# The terms: what follows LICENSE's copyright line, from its first word on.
terms=$(sed '1,/^Copyright (c) /d' "$license" | sed '/./,$!d')
for package in "${packages[@]}"; do
  copyright=$extracted/usr/share/doc/$package/copyright
  # The stand-alone License paragraph, unfolded: " ." is an empty line.
  granted=$(awk '/^License: Expat$/ { n++; next } n == 2 && /^ / { print }' "$copyright" 2>/dev/null |
            sed -E 's/^ //; s/^\.$//')
  grep -qx 'Copyright: [0-9]* The gmem authors' "$copyright" && [ "$granted" = "$terms" ] ||
    fail "$package's copyright does not grant LICENSE's terms (Expat): $(head -12 "$copyright" 2>&1)"
done

# The source package: dpkg-source unpacks it (its files match the .dsc's
# checksums) into gmem's sources with debian/, and no build tree.
unpacked=$extracted/source
if ! dpkg-source --no-copy -x "$dir/gmem_$version.dsc" "$unpacked" >"$extracted/dpkg-source.log" 2>&1; then
  fail "dpkg-source -x gmem_$version.dsc: $(cat "$extracted/dpkg-source.log")"
else
  for file in CMakeLists.txt LICENSE debian/control debian/rules debian/changelog shared_block/CMakeLists.txt; do
    [ -f "$unpacked/$file" ] || fail "the source package has no $file"
  done
  trees=$(cd "$unpacked" && find . -maxdepth 1 \( -name build -o -name 'obj-*' -o -name node_modules \) | sort)
  [ -z "$trees" ] || fail "the source package holds build trees: $trees"
fi

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "$dir: ${packages[*]} $version hold their files and need what they use; the source package unpacks"
