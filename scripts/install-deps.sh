#!/usr/bin/env bash
# Installs from Debian 12's packages what building, packaging and testing
# gmem needs, as root (or through sudo), by group; with no group, all of
# them. Quick when everything is there already.
#   build     the library and the tool from source (the release preset)
#   deb       Debian's source and binary packages (scripts/package.sh deb):
#             debhelper and dpkg-dev (dpkg-buildpackage, dpkg-shlibdeps)
#   deb-i386  the i386 ones, built on amd64 with gcc -m32: g++-multilib,
#             the i386 libc6 and libstdc++6 (their symbols give the
#             packages' Depends), i686 binutils (dh_strip)
#   wheel     the Python module's wheels, built without a download:
#             python3-build, python3-setuptools, python3-wheel; binutils
#             (strip, objdump); musl-tools (musl-gcc: the musllinux wheel)
#   wheel-i386  the i686 wheel: the wheel's tools, g++-multilib and the
#             i386 libc6
#   win32, win64  the MinGW-w64 cross compilers and binutils (windres for
#             the DLL's version resource), llvm (llvm-dlltool makes
#             gmem.lib), and the wheel's tools
#   test      what the tests use besides: GoogleTest, gdb (reads the
#             installed debug files), Wine (32- and 64-bit), Xvfb, tmux (a
#             terminal for the gmem watch tests), python3-venv and mypy
#             (the module installed and type-checked), lintian, groff-base
#             and man-db (the man pages rendered and found), clang and lld
#             (a program for the MSVC ABI, linked with lld-link against
#             gmem.lib), the linkers the library is linked with (bfd and
#             gold of binutils, lld, mold), musl-tools (the library built
#             for musl, beside glibc programs), spin (the model checker of
#             the holder count's model; gcc compiles the verifier it
#             writes), and Node.js and npm (the npm package's tests) when
#             the machine has none on PATH
#   bench     Google Benchmark, the Boost headers, valgrind (callgrind
#             counts a load's instructions), strace (a check that each
#             baseline makes the calls bench/README.md says)
#   languages the usage guide's examples in other languages
#             (tests/languages): golang-go (cgo), mono-mcs and mono-runtime
#             (C#), openjdk-17-jdk-headless and libjna-java (Java),
#             fp-compiler (FreePascal) and fpc-source (whose run-time
#             library the win64 build's test compiles for Windows, which
#             Debian's FreePascal has no units for), and Debian's cargo and
#             rustc (the Rust crate) when the machine has no cargo
# Usage: scripts/install-deps.sh [build|deb|deb-i386|wheel|wheel-i386|win32|win64|test|bench|languages ...]
set -euo pipefail

declare -A group=(
  [build]="cmake g++ make pkg-config"
  [deb]="cmake g++ make debhelper dpkg-dev"
  [deb-i386]="cmake g++ make debhelper dpkg-dev g++-multilib libc6:i386 libstdc++6:i386 binutils-i686-linux-gnu"
  [wheel]="cmake g++ make binutils python3 python3-build python3-setuptools python3-wheel musl-tools"
  [wheel-i386]="cmake g++ make binutils python3 python3-build python3-setuptools python3-wheel g++-multilib libc6:i386"
  [win32]="cmake make g++-mingw-w64-i686-posix binutils-mingw-w64-i686 llvm python3 python3-build python3-setuptools python3-wheel"
  [win64]="cmake make g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 llvm python3 python3-build python3-setuptools python3-wheel"
  [test]="pkg-config python3 dpkg-dev gdb googletest libgtest-dev python3-venv mypy wine wine32:i386 wine64 xvfb tmux
          lintian groff-base man-db clang lld binutils mold g++-multilib libc6:i386 musl-tools spin"
  [bench]="libbenchmark-dev libboost-dev valgrind strace"
  [languages]="golang-go mono-mcs mono-runtime openjdk-17-jdk-headless libjna-java fp-compiler fpc-source"
)
groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(build deb deb-i386 wheel wheel-i386 win32 win64 test bench languages)

packages=()
for name in "${groups[@]}"; do
  if [ -z "${group[$name]:-}" ]; then
    echo "install-deps: unknown group: $name (${!group[*]})" >&2
    exit 2
  fi
  read -ra listed <<<"${group[$name]//$'\n'/ }"
  packages+=("${listed[@]}")
done
# The npm package's tests need Node.js and npm: Debian's, unless the machine
# has a Node.js of its own on PATH.
if [[ " ${groups[*]} " == *" test "* ]] && { ! command -v node >/dev/null || ! command -v npm >/dev/null; }; then
  packages+=(nodejs npm)
fi
# The Rust crate's test takes rustup's cargo (~/.cargo/bin) or the one on
# PATH; Debian's, unless the machine has one.
if [[ " ${groups[*]} " == *" languages "* ]] && ! command -v cargo >/dev/null && [ ! -x "${HOME:-}/.cargo/bin/cargo" ]; then
  packages+=(cargo)
fi

missing=()
for package in $(printf '%s\n' "${packages[@]}" | sort -u); do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything for ${groups[*]} is installed"
  exit 0
fi

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

if [[ " ${missing[*]}" == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "install-deps: adding the i386 architecture (for wine32, libc6:i386, libstdc++6:i386)"
  as_root dpkg --add-architecture i386
fi
echo "install-deps: installing ${missing[*]}"
as_root apt-get update -q
DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
