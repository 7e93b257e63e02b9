# 32-bit x86 Linux, built on x86-64 Debian with the native compilers and
# -m32 (gcc-multilib, g++-multilib: the i386 C and C++ libraries in
# /usr/lib32). The programs run natively, with the i386 loader.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)

# Debian's name for the architecture's directories: the install puts the
# library in lib/i386-linux-gnu (GNUInstallDirs), and find_package and
# pkg-config look there, as for an i386 package.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
