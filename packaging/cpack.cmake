# cpack's configuration: ZIP archives on Windows, Debian packages with
# GMEM_DEB_PACKAGES. Each is made of the install components: Runtime,
# Development, Tools, and Debug apart.
set(CPACK_PACKAGE_NAME gmem)
set(CPACK_PACKAGE_VENDOR "The gmem developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(GMEM_PACKAGE_CONTACT "The gmem developers <maintainers@users.noreply.c-seed-c933ca07.example>"
    CACHE STRING "Maintainer of the packages: name <address>")
set(CPACK_PACKAGE_CONTACT "${GMEM_PACKAGE_CONTACT}")
set(CPACK_RESOURCE_FILE_LICENSE ${GMEM_LICENSE_FILE})
# (cpack -D CPACK_OUTPUT_FILE_PREFIX=DIR puts them elsewhere.)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_ALL Runtime Development Debug)
if(TARGET gmem_tool)
  list(INSERT CPACK_COMPONENTS_ALL 2 Tools)
endif()

if(WIN32)
  # gmem-1.0.0-win32.zip with everything but the debug files, which are in
  # gmem-1.0.0-win32-debug.zip. Both hold bin/, include/, lib/ at their
  # top, so unpacking both in one place puts each debug file beside its
  # binary.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME gmem-${PROJECT_VERSION}-${GMEM_ZIP_ARCH})
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
  foreach(component IN ITEMS RUNTIME DEVELOPMENT TOOLS)
    set(CPACK_COMPONENT_${component}_GROUP Main)
  endforeach()
  set(CPACK_COMPONENT_DEBUG_GROUP Debug)
  set(CPACK_ARCHIVE_MAIN_FILE_NAME ${CPACK_PACKAGE_FILE_NAME})
  set(CPACK_ARCHIVE_DEBUG_FILE_NAME ${CPACK_PACKAGE_FILE_NAME}-debug)
elseif(GMEM_DEB_PACKAGES)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Each package's description below starts with its own summary line;
  # CPackDeb puts a summary of its own before it unless it is CPack's
  # default one.
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
  # Depends from dpkg-shlibdeps (libc6 for the library), and a shlibs file
  # in libgmem1 for the packages built against it.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(same_library "${GMEM_DEB_PACKAGE_Runtime} (= ${PROJECT_VERSION})")

  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${GMEM_DEB_PACKAGE_Runtime})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  # dpkg's ldconfig trigger updates the loader's cache, as Debian wants
  # (CPack adds a postinst and a postrm that call ldconfig themselves,
  # which lintian warns of and which cannot be turned off). The symbols
  # file tells dpkg-shlibdeps which version brought GetBlock.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/triggers ${CMAKE_CURRENT_LIST_DIR}/debian/symbols)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
"shared 1000-byte memory block for the processes of one user
gmem lets the processes of one machine and one user share a named block of
1000 bytes. The first process to load the library gets a fresh block of
zeros, every later one sees the same bytes, and the block goes when the
last process holding it ends. Its one function, GetBlock, returns this
process's address of the block.
.
This package holds the shared library, libgmem.so.1.")

  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${GMEM_DEB_PACKAGE_Development})
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${same_library}")
  set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
"shared 1000-byte memory block - development files
gmem lets the processes of one machine and one user share a named block of
1000 bytes, through one function, GetBlock.
.
This package holds what building programs with gmem needs: the C header
gmem.h, the C++20 header gmem.hpp, the libgmem.so link, the CMake package
(find_package(gmem), the target gmem::gmem), the pkg-config file gmem.pc
and the manual page GetBlock(3).")

  set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${GMEM_DEB_PACKAGE_Tools})
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
  # The tool loads libgmem.so.1 at run time, which dpkg-shlibdeps cannot see.
  set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${same_library}")
  set(CPACK_DEBIAN_TOOLS_DESCRIPTION
"shared 1000-byte memory block - command-line tool
gmem lets the processes of one machine and one user share a named block of
1000 bytes.
.
This package holds the gmem tool, which shows (dump, watch) and changes
(write, fill) the block from a shell, with its man page and bash
completion.")

  set(CPACK_DEBIAN_DEBUG_PACKAGE_NAME ${GMEM_DEB_PACKAGE_Debug})
  set(CPACK_DEBIAN_DEBUG_PACKAGE_SECTION debug)
  set(CPACK_DEBIAN_DEBUG_PACKAGE_DEPENDS "${same_library}")
  set(CPACK_DEBIAN_DEBUG_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_DEBUG_DESCRIPTION
"shared 1000-byte memory block - debug symbols
gmem lets the processes of one machine and one user share a named block of
1000 bytes.
.
This package holds the debug info of libgmem.so.1 and of the gmem tool,
in /usr/lib/debug, where gdb finds it.")
endif()

include(CPack)
