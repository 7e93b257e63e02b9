# Shared part of the MinGW-w64 cross toolchains; the including file sets
# GMEM_MINGW_TRIPLET and CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Windows)

# The posix thread-model compilers: std::thread and std::mutex work with
# them, and GoogleTest builds.
set(CMAKE_C_COMPILER ${GMEM_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GMEM_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${GMEM_MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${GMEM_MINGW_TRIPLET}-objdump)

# Searches look under the MinGW sysroot only, and under any roots given with
# -DCMAKE_FIND_ROOT_PATH (an installed gmem, for instance).
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${GMEM_MINGW_TRIPLET})
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Link the MinGW run-time (libgcc, libstdc++, winpthread) into every binary,
# so nothing but system DLLs is needed beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Windows programs run under Wine, in the private prefix that
# cmake/wine-session prepares inside the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
