# The library built a second time, for musl (cmake/linux-musl.cmake), in a
# build tree of its own under this one (musl/): bin/libgmem.so.1 and, with
# GMEM_BUILD_PYTHON, the musllinux wheel in python/dist. Built with every
# build of this tree, from the same sources; the Linux tests run a musl
# program over it beside glibc programs.
find_program(GMEM_MUSL_GCC musl-gcc)
if(NOT GMEM_MUSL_GCC)
  message(FATAL_ERROR "GMEM_BUILD_MUSL needs musl-gcc (Debian's musl-tools; "
                      "bash scripts/install-deps.sh installs it)")
endif()
include(ExternalProject)
set(GMEM_MUSL_BINARY_DIR ${CMAKE_BINARY_DIR}/musl CACHE INTERNAL "The musl build of the library")
ExternalProject_Add(gmem_musl
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${GMEM_MUSL_BINARY_DIR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/linux-musl.cmake
             -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
             -DGMEM_BUILD_TESTS=OFF -DGMEM_BUILD_DEMO=OFF -DGMEM_BUILD_TOOL=OFF
             -DGMEM_BUILD_PYTHON=${GMEM_BUILD_PYTHON} -DGMEM_INSTALL=OFF
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${GMEM_MUSL_BINARY_DIR}/bin/libgmem.so.1)
