# Linux with musl in place of glibc (Debian's musl-tools), x86-64: the
# library alone, and the Python module's musllinux wheel with it (no
# tests, tool or demo: they use C++'s library, which Debian has for glibc
# only). The library takes nothing from C++'s library but its headers, so
# cmake/musl-g++ compiles it against musl's headers and links it with
# musl-gcc; it then needs musl's libc.so alone. The linux preset's tests
# run a musl program over it beside glibc programs.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER musl-gcc)
set(CMAKE_CXX_COMPILER ${CMAKE_CURRENT_LIST_DIR}/musl-g++)

# Nothing of the build system's glibc libraries or headers is found.
set(CMAKE_FIND_ROOT_PATH /usr/lib/x86_64-linux-musl /usr/include/x86_64-linux-musl)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
