#!/usr/bin/env bash
# Installs what building and testing gmem needs on Debian 12, as root:
# the native tool chain (gdb reads the installed debug files in a test),
# the MinGW-w64 cross compilers and binutils (windres for the DLL's
# version resource), Wine (32- and 64-bit), Xvfb, tmux (a
# terminal for the gmem watch tests), pkg-config and python3 for the tests
# of the installed package and the README's examples, python3-build,
# python3-setuptools and python3-wheel to build the Python module's wheel
# without a download, python3-venv for the virtual environment its tests
# install it into, mypy to check that a user's type checker sees its types,
# and Google Benchmark, the Boost headers and valgrind (callgrind counts a
# load's instructions) for the benchmarks; for the
# packages (scripts/package.sh) and their tests: dpkg-dev (dpkg-shlibdeps
# for the Depends, dpkg-buildflags, dpkg-parsechangelog), file (CPack's DEB
# generator finds the binaries with it), lintian, groff-base and man-db
# (the man page rendered and found), llvm (llvm-dlltool makes gmem.lib,
# llvm-readobj reads a program's imports), clang and lld (a program for
# the MSVC ABI linked with lld-link against gmem.lib); for the 32-bit
# Linux build (cmake/linux-i386.cmake): g++-multilib (gcc -m32 and the
# i386 C and C++ libraries) and libc6:i386, whose symbols file gives the
# i386 packages' Depends and whose loader runs their programs; for the
# usage guide's examples in other languages (tests/languages): golang-go
# (cgo), mono-mcs and mono-runtime (C#), openjdk-17-jdk-headless and
# libjna-java (Java), fp-compiler (FreePascal) and fpc-source (whose
# run-time library the win64 build's test compiles for Windows, which
# Debian's FreePascal has no units for). Quick when everything is
# there already. Node.js and npm (the npm package's tests) come from Debian
# when the machine has none, and so do cargo and rustc (the Rust crate).
set -euo pipefail

packages=(
  cmake g++ make gdb pkg-config python3 python3-build python3-setuptools python3-wheel
  python3-venv mypy googletest libgtest-dev libbenchmark-dev libboost-dev valgrind
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine wine32:i386 wine64 xvfb tmux
  dpkg-dev file lintian groff-base man-db llvm clang lld
  g++-multilib libc6:i386
  golang-go mono-mcs mono-runtime openjdk-17-jdk-headless libjna-java fp-compiler fpc-source
)
# The npm package's tests need Node.js and npm: Debian's, unless the machine
# has a Node.js of its own on PATH.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi
# The Rust crate's test takes rustup's cargo (~/.cargo/bin) or the one on
# PATH; Debian's, unless the machine has one.
if ! command -v cargo >/dev/null && [ ! -x "${HOME:-}/.cargo/bin/cargo" ]; then
  packages+=(cargo)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "install-deps: adding the i386 architecture (for wine32 and libc6:i386)"
  as_root dpkg --add-architecture i386
fi
echo "install-deps: installing ${missing[*]}"
as_root apt-get update -q
DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
