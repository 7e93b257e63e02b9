# A CMake toolchain for the MSVC ABI without MSVC: clang compiles for
# CMAKE_C_COMPILER_TARGET (given when configuring: i686-pc-windows-msvc or
# x86_64-pc-windows-msvc) and links with lld-link. MSVC's C run-time and
# system import libraries are not at hand, so programs have none: their
# entry point is `start`, and the project gives KERNEL32's import library.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER clang)
if(NOT CMAKE_C_COMPILER_TARGET MATCHES "-windows-msvc$")
  message(FATAL_ERROR "clang_msvc_toolchain.cmake: give -DCMAKE_C_COMPILER_TARGET=<arch>-pc-windows-msvc")
endif()

set(CMAKE_C_FLAGS_INIT "-ffreestanding")
# /nodefaultlib: the libraries the objects ask for (the C run-time's) are
# not there.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-fuse-ld=lld -nostdlib -Wl,/nodefaultlib -Wl,/entry:start -Wl,/subsystem:console")
# CMake's default system libraries (kernel32.lib user32.lib ...) are MSVC's.
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "The libraries every program links: none")
# Without a run-time CMake's test program cannot link: its checks compile only.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Packages are found under the roots given with -DCMAKE_FIND_ROOT_PATH alone.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
