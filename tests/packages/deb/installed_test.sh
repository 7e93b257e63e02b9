#!/usr/bin/env bash
# The Debian packages installed as users install them, with dpkg, into a
# throwaway root: this machine's own system seen through an overlay whose
# changes live in a tmpfs and go when the test ends, entered with chroot
# in a mount namespace of its own. Inside it:
#   - libgmem-dev alone is refused: it needs libgmem1;
#   - with all of them installed, dpkg's ldconfig trigger has put
#     libgmem.so.1 in the loader's cache (the packages have no maintainer
#     scripts), and the README's C example builds with
#     pkg-config and with a CMake project (find_package(gmem)), the C++
#     example with its own CMakeLists.txt, and each runs and prints what
#     the README says, with no LD_LIBRARY_PATH: the loader finds
#     libgmem.so.1 in the multiarch directory;
#   - the gmem tool runs (it finds the library the same way), man finds its
#     page, bash its completion, and gdb the library's source lines through
#     libgmem1-dbgsym's debug file;
#   - purging the packages leaves none of their files, and the cache
#     forgets the library.
# Needs root (dpkg, mounts); elsewhere it is skipped (status 77).
#   installed_test.sh <directory of the .deb files> <README.md> <work directory>
set -euo pipefail

if [ "${1:-}" = --inside ]; then
  shift
  root=$1
  mount -t tmpfs gmem-deb-test "$root"
  mkdir "$root/upper" "$root/scratch" "$root/system"
  if ! mount -t overlay gmem-deb-test -o "lowerdir=/,upperdir=$root/upper,workdir=$root/scratch" \
       "$root/system" 2>"$root/mount-error"; then
    echo "SKIPPED: cannot mount an overlay of / here: $(cat "$root/mount-error")"
    exit 77
  fi
  system=$root/system
  # The machine's /dev (with the test's own /dev/shm), a /proc, a new /tmp.
  mount --rbind /dev "$system/dev"
  mount -t proc proc "$system/proc"
  mount -t tmpfs gmem-deb-test-tmp "$system/tmp"
  cp -r "$2" "$system/tmp/given"
  exec chroot "$system" env -u LD_LIBRARY_PATH -u PKG_CONFIG_PATH -u CMAKE_PREFIX_PATH \
    HOME=/tmp PATH=/usr/sbin:/usr/bin:/sbin:/bin bash /tmp/given/installed_test.sh --steps
fi

if [ "${1:-}" = --steps ]; then
  # In the throwaway root; /tmp/given holds the packages and the examples.
  cd /tmp
  version=$(cat given/version)
  triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  failures=0
  fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
  }
  # expect_output <expected file> <program>: runs it, compares its output.
  expect_output() {
    local output status=0
    output=$("$2" 2>&1) || status=$?
    if [ "$status" -ne 0 ] || [ "$output" != "$(cat "$1")" ]; then
      fail "$2: status $status, printed \"$output\", expected \"$(cat "$1")\""
    else
      echo "ok: $2 printed: $output"
    fi
  }
  # No man-db index update at each install: man finds pages without it.
  rm -f /var/lib/man-db/auto-update

  if dpkg -i given/debs/libgmem-dev_*.deb >dpkg-dev-alone.log 2>&1; then
    fail "dpkg installed libgmem-dev without libgmem1"
  elif ! grep -q 'depends on libgmem1' dpkg-dev-alone.log; then
    fail "libgmem-dev alone was refused, but not for libgmem1: $(cat dpkg-dev-alone.log)"
  fi
  if ! dpkg -i given/debs/*.deb >dpkg-install.log 2>&1; then
    fail "dpkg -i of the packages failed: $(cat dpkg-install.log)"
    exit 1
  fi
  packages=(libgmem1 libgmem-dev gmem-tools libgmem1-dbgsym gmem-tools-dbgsym)
  for package in "${packages[@]}"; do
    state=$(dpkg-query -W -f '${Status} ${Version}' "$package" 2>&1)
    [ "$state" = "install ok installed $version" ] || fail "$package: $state"
  done
  # "	libgmem.so.1 (libc6,x86-64) => /lib/x86_64-linux-gnu/libgmem.so.1"
  # (/lib is /usr/lib on a merged-/usr system)
  cached() { ldconfig -p | sed -nE 's/^\s+libgmem\.so\.1 .* => //p'; }
  [ -n "$(cached)" ] && [ "$(readlink -f "$(cached)")" = "$(readlink -f "/usr/lib/$triplet/libgmem.so.1")" ] ||
    fail "the loader's cache has libgmem.so.1 at \"$(cached)\" after the install"

  # The C example with pkg-config: only the system's own search paths.
  libdir=$(pkg-config --variable=libdir gmem)
  [ "$libdir" = "/usr/lib/$triplet" ] || fail "gmem.pc's libdir is $libdir"
  (cd given/c && cc -Wall -Wextra -Werror app.c $(pkg-config --cflags --libs gmem) -o app) ||
    fail "the C example did not build with pkg-config"
  expect_output given/c/output given/c/app

  # The C example in a CMake project, and the C++ example's own project.
  mkdir -p given/c-cmake
  cp given/c/app.c given/c-cmake/
  cat >given/c-cmake/CMakeLists.txt <<'CMAKE'
cmake_minimum_required(VERSION 3.21)
project(app LANGUAGES C)
find_package(gmem 1.0 REQUIRED)
add_executable(app app.c)
target_link_libraries(app PRIVATE gmem::gmem)
CMAKE
  for project in c-cmake cpp; do
    expected=given/c/output
    [ "$project" = cpp ] && expected=given/cpp/output
    if cmake -S "given/$project" -B "build-$project" >"cmake-$project.log" 2>&1 &&
       cmake --build "build-$project" >>"cmake-$project.log" 2>&1; then
      found=$(sed -n 's/^gmem_DIR:PATH=//p' "build-$project/CMakeCache.txt")
      [ "$found" = "/usr/lib/$triplet/cmake/gmem" ] || fail "$project: find_package(gmem) found $found"
      expect_output "$expected" "build-$project/app"
    else
      fail "$project did not build with CMake: $(cat "cmake-$project.log")"
    fi
  done

  # The tool (holding the block, it loads the installed library; dump then
  # shows it), its page, its completion; the debug file.
  gmem hold >gmem-hold.log 2>&1 &
  holder=$!
  for _ in $(seq 100); do grep -q holding gmem-hold.log && break; sleep 0.05; done
  rows=$(gmem dump 2>&1 | wc -l) || true
  [ "$rows" = 63 ] || fail "gmem dump printed $rows rows: $(gmem dump 2>&1 | head -3); hold: $(cat gmem-hold.log)"
  kill -INT "$holder" 2>/dev/null || true
  wait "$holder" || fail "gmem hold ended with status $?: $(cat gmem-hold.log)"
  page=$(man -w gmem 2>&1) || true
  [ "$page" = /usr/share/man/man1/gmem.1.gz ] || fail "man -w gmem: $page"
  page=$(man -w 3 GetBlock 2>&1) || true
  [ "$page" = /usr/share/man/man3/GetBlock.3.gz ] || fail "man -w 3 GetBlock: $page"
  rendered=$(MANWIDTH=80 man 3 GetBlock 2>&1) || true
  [[ $rendered == *"GetBlock - the block of memory"* ]] || fail "man 3 GetBlock: $rendered"
  completion=$(bash -c 'source /usr/share/bash-completion/completions/gmem && complete -p gmem' 2>&1) || true
  [ "$completion" = "complete -F _gmem gmem" ] || fail "bash completion: $completion"
  line=$(gdb -batch -nx -ex "info line gmem::OpenBlock" "/usr/lib/$triplet/libgmem.so.1" 2>&1) || true
  [[ $line =~ Line\ [0-9]+\ of\ \"[^\"]*shared_block\.cpp\" ]] ||
    fail "gdb found no source line of gmem::OpenBlock through libgmem1-dbgsym: $line"
  debug_files=()
  for binary in "/usr/lib/$triplet/libgmem.so.1" /usr/bin/gmem; do
    id=$(readelf -n "$binary" | sed -nE 's/^ *Build ID: ([0-9a-f]{2})([0-9a-f]+)$/\1\/\2/p')
    debug_files+=("/usr/lib/debug/.build-id/$id.debug")
    [ -f "${debug_files[-1]}" ] || fail "$binary's debug file ${debug_files[-1]} is not installed"
  done

  if ! dpkg --purge "${packages[@]}" >dpkg-purge.log 2>&1; then
    fail "dpkg --purge failed: $(cat dpkg-purge.log)"
  fi
  for file in /usr/lib/"$triplet"/libgmem.so.1 /usr/include/gmem.h /usr/bin/gmem \
              /usr/lib/"$triplet"/cmake/gmem /usr/share/doc/libgmem1 "${debug_files[@]}"; do
    [ ! -e "$file" ] || fail "$file is still there after the purge"
  done
  [ -z "$(cached)" ] || fail "the loader's cache still has libgmem.so.1 after the purge: $(cached)"
  [ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
  echo "the packages install, serve the README's examples, the tool, man, bash and gdb, and purge cleanly"
  exit 0
fi

packages=$1
readme=$2
work=$3
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: installing packages into a throwaway root needs root"
  exit 77
fi
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
rm -rf "$work"
mkdir -p "$work/given/debs" "$work/root"
cp "$packages"/*.deb "$work/given/debs/"
sed -n 's/^Version: //p' <(dpkg-deb -f "$packages"/libgmem1_*.deb) >"$work/given/version"
for example in c cpp; do
  cmake -DREADME="$readme" -DEXAMPLE=$example -DDIR="$work/given/$example" \
        -P "$(dirname "$self")/readme_example.cmake"
done
cp "$self" "$work/given/"
exec unshare -m --propagation private -- bash "$self" --inside "$work/root" "$work/given"
