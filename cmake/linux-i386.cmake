# 32-bit x86 Linux, built on x86-64 Debian with the native compilers and
# -m32 (gcc-multilib, g++-multilib: the i386 C and C++ libraries in
# /usr/lib32). The programs run natively, with the i386 loader. CMake
# learns the multiarch name, i386-linux-gnu, from the compiler: find_package
# and find_library look in lib/i386-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

# -m32 as part of the compiler, not of the flags, so it stays when a build
# gives flags of its own (scripts/package.sh gives Debian's).
set(CMAKE_C_COMPILER gcc -m32)
set(CMAKE_CXX_COMPILER g++ -m32)
