#!/usr/bin/env bash
# The library's amd64 and i386 packages side by side, in one scratch root:
#   - libgmem1 and libgmem-dev of both (the i386 library needing the i386
#     libc6) unpacked there: every path both architectures ship holds the
#     same bytes (what dpkg's Multi-Arch: same asks), and the libraries lie
#     apart, in each multiarch directory;
#   - when the packages say Multi-Arch: same, dpkg itself unpacks all four
#     side by side, into a scratch root and database of their own;
#   - a 64-bit and a 32-bit program, each built with its architecture's
#     gmem.pc from the root, share one block, in both orders: the second
#     sees what the first wrote and the first what the second wrote, and
#     once both have ended a third finds the block fresh.
#   multiarch_test.sh <directory of the .deb files> <block_pair.c> <work directory>
set -euo pipefail
packages=$1
source=$2
work=$3
version=$(dpkg-deb -f "$packages"/libgmem1_*_amd64.deb Version)
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work/root"
root=$work/root
declare -A triplet=([amd64]=x86_64-linux-gnu [i386]=i386-linux-gnu)
declare -A flag=([amd64]=-m64 [i386]=-m32)
debs=()
for arch in amd64 i386; do
  for package in libgmem1 libgmem-dev; do
    deb=$packages/${package}_${version}_${arch}.deb
    [ -f "$deb" ] || { fail "$deb was not made"; continue; }
    debs+=("$deb")
    field=$(dpkg-deb -f "$deb" Architecture)
    [ "$field" = "$arch" ] || fail "$deb: Architecture is $field"
    mkdir -p "$work/$arch"
    dpkg-deb -x "$deb" "$work/$arch"
    dpkg-deb -x "$deb" "$root"
  done
done
[ "$failures" -eq 0 ] || exit 1
# The i386 libc6 (not libc6-i386, the amd64 package of /lib32).
depends=$(dpkg-deb -f "$packages/libgmem1_${version}_i386.deb" Depends)
[[ $depends =~ ^libc6\ \(\>=\ [0-9.]+\)$ ]] || fail "libgmem1:i386 depends on \"$depends\""

# Every regular file or link both ship is the same.
shared=0
while IFS= read -r path; do
  if [ -e "$work/i386/$path" ] || [ -L "$work/i386/$path" ]; then
    shared=$((shared + 1))
    if [ -L "$work/amd64/$path" ]; then
      [ "$(readlink "$work/amd64/$path")" = "$(readlink "$work/i386/$path")" ] ||
        fail "$path: a link to $(readlink "$work/amd64/$path") in amd64, $(readlink "$work/i386/$path") in i386"
    else
      cmp -s "$work/amd64/$path" "$work/i386/$path" || fail "$path differs between amd64 and i386"
    fi
  fi
done < <(cd "$work/amd64" && find . ! -type d | sort)
[ "$shared" -gt 0 ] || fail "the architectures share no file (not even gmem.h)"
for arch in amd64 i386; do
  so=$root/usr/lib/${triplet[$arch]}/libgmem.so.$version
  [ -f "$so" ] || { fail "no $so"; continue; }
  class=$(readelf -h "$so" | sed -nE 's/^ *Class: *//p')
  want=ELF64
  [ "$arch" = i386 ] && want=ELF32
  [ "$class" = "$want" ] || fail "$so is $class, not $want"
done
if [ "$failures" -eq 0 ]; then
  echo "ok: $shared paths in both architectures' packages, each the same"
fi

# dpkg's own verdict, in a database of the scratch root's own.
verdict="unpack"
same=$(for deb in "${debs[@]}"; do dpkg-deb -f "$deb" Multi-Arch; done | sort -u)
if [ "$same" = same ]; then
  dpkg_root=$work/dpkg-root
  mkdir -p "$dpkg_root/var/lib/dpkg/info" "$dpkg_root/var/lib/dpkg/updates"
  touch "$dpkg_root/var/lib/dpkg/status"
  dpkg --root="$dpkg_root" --add-architecture i386
  # Unpacked, not configured: no maintainer script runs. libc6 is the
  # system's, not in this database.
  if dpkg --root="$dpkg_root" --force-depends --force-script-chrootless --unpack "${debs[@]}" \
       >"$work/dpkg.log" 2>&1; then
    for arch in amd64 i386; do
      for package in libgmem1 libgmem-dev; do
        state=$(dpkg --root="$dpkg_root" -s "$package:$arch" 2>&1 | sed -n 's/^Status: //p')
        [ "$state" = "install ok unpacked" ] || fail "dpkg: $package:$arch is \"$state\""
      done
    done
    echo "ok: dpkg unpacks the four packages side by side"
    verdict="install"
  else
    fail "dpkg did not unpack the four packages side by side: $(cat "$work/dpkg.log")"
  fi
else
  echo "note: the packages say Multi-Arch: \"$same\", not same: dpkg would not install both architectures"
fi

# The two programs, each built with its own gmem.pc from the root.
for arch in amd64 i386; do
  export PKG_CONFIG_SYSROOT_DIR=$root
  export PKG_CONFIG_LIBDIR=$root/usr/lib/${triplet[$arch]}/pkgconfig
  # shellcheck disable=SC2046
  if ! cc "${flag[$arch]}" -Wall -Wextra -Werror "$source" $(pkg-config --cflags --libs gmem) \
       -Wl,-rpath,"$root/usr/lib/${triplet[$arch]}" -o "$work/pair-$arch" 2>"$work/cc-$arch.log"; then
    fail "block_pair did not build for $arch with gmem.pc: $(cat "$work/cc-$arch.log")"
  fi
done
unset PKG_CONFIG_SYSROOT_DIR PKG_CONFIG_LIBDIR
[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }

# expect <what> <line read> <wanted line>
expect() {
  [ "$2" = "$3" ] || fail "$1 printed \"$2\", expected \"$3\""
}
for order in "amd64 i386" "i386 amd64"; do
  read -r first second <<<"$order"
  coproc holder { "$work/pair-$first" "by $first"; }
  line=""
  read -r -t 10 line <&"${holder[0]}" || true
  expect "the $first holder" "$line" "sees"
  read -r -t 10 line <&"${holder[0]}" || true
  expect "the $first holder" "$line" "wrote"
  output=$("$work/pair-$second" "by $second" </dev/null 2>&1) || fail "the $second program: status $?"
  expect "the $second program, beside the $first holder" "$output" "sees by $first
wrote
sees by $second"
  echo >&"${holder[1]}"
  read -r -t 10 line <&"${holder[0]}" || true
  expect "the $first holder, after the $second program" "$line" "sees by $second"
  wait "$holder_PID" || fail "the $first holder ended with status $?"
  output=$("$work/pair-$second" fresh </dev/null 2>&1) || true
  read -r line <<<"$output"
  expect "the $second program after both" "$line" "sees"
  echo "ok: the $first holder, then the $second program, share the block; it goes with the last"
done

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "libgmem1 and libgmem-dev $version for amd64 and i386 $verdict side by side and share one block"
