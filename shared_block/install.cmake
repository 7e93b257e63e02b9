# What `cmake --install` puts in place: the library (gmem.dll in bin/ and
# libgmem.dll.a in lib/ on Windows; libgmem.so.1.0.0 with its libgmem.so.1
# and libgmem.so links elsewhere), gmem.h and gmem.hpp, the CMake package
# that find_package(gmem) loads, and gmem.pc for pkg-config. Every file finds
# the others relative to itself, so the installed tree can be moved.
#
# Components: Runtime (the library), Development (the rest), and Debug (the
# library's debug info, gmem.dll.debug or libgmem.so.1.0.0.debug beside it;
# installed only when asked for, see cmake/split_debug_info.cmake).
include(CMakePackageConfigHelpers)
include(${PROJECT_SOURCE_DIR}/cmake/split_debug_info.cmake)

set(GMEM_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/gmem)

install(TARGETS gmem gmem_cpp EXPORT gmemTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
# The C++20 header beside gmem.h: header-only, over the same export.
install(FILES ${PROJECT_SOURCE_DIR}/include/gmem.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
if(WIN32)
  gmem_install_stripped(gmem DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
else()
  gmem_install_stripped(gmem DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime)
endif()

# find_package(gmem): the imported targets gmem::gmem and gmem::gmem_cpp.
install(EXPORT gmemTargets
  NAMESPACE gmem::
  DESTINATION ${GMEM_PACKAGE_DIR}
  COMPONENT Development)
# On Windows the package also knows gmem.lib, the import library for the
# MSVC ABI, which packaging/ makes and installs into the library directory.
set(GMEM_CONFIG_PATHS "")
if(WIN32)
  set(GMEM_MSVC_IMPORT_LIBRARY ${CMAKE_INSTALL_LIBDIR}/gmem.lib)
  set(GMEM_CONFIG_PATHS PATH_VARS GMEM_MSVC_IMPORT_LIBRARY)
endif()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/gmemConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/gmemConfig.cmake
  INSTALL_DESTINATION ${GMEM_PACKAGE_DIR}
  ${GMEM_CONFIG_PATHS})
# A 1.x user takes any 1.y with y at least x; a 32-bit build refuses a
# 64-bit package and the other way round.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/gmemConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/gmemConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/gmemConfigVersion.cmake
  DESTINATION ${GMEM_PACKAGE_DIR}
  COMPONENT Development)

# pkg-config: gmem.pc finds the prefix from its own directory, ${pcfiledir}.
# (An absolute CMAKE_INSTALL_LIBDIR pins it, and so does the prefix /usr,
# the system's own, whose files are never moved, as in the Debian packages;
# an absolute include or library directory stays absolute.)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(GMEM_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
else()
  # One ".." for each directory of lib/pkgconfig (or lib/<triplet>/pkgconfig).
  string(REGEX REPLACE "[^/]+" ".." GMEM_PC_UP ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  set(GMEM_PC_PREFIX "\${pcfiledir}/${GMEM_PC_UP}")
endif()
set(GMEM_PC_LIBDIR "\${prefix}")
cmake_path(APPEND GMEM_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
set(GMEM_PC_INCLUDEDIR "\${prefix}")
cmake_path(APPEND GMEM_PC_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
configure_file(gmem.pc.in gmem.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/gmem.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT Development)
