# cpack's configuration: ZIP archives on Windows, Debian packages with
# GMEM_DEB_PACKAGES. Each is made of the install components: Runtime,
# Development, Tools, and the debug files apart (Debug in the zips;
# RuntimeDebug and ToolsDebug, a package each, in the Debian packages).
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
if(TARGET gmem_tool AND GMEM_TOOL_COMPONENT STREQUAL "Tools")
  list(INSERT CPACK_COMPONENTS_ALL 2 Tools)
endif()

if(WIN32)
  # gmem-1.0.0-win32.zip with everything but the debug files, which are in
  # gmem-1.0.0-win32-debug.zip. Both hold the folder gmem-1.0.0-win32/
  # (bin/, include/, lib/), so unpacking both in one place puts each debug
  # file beside its binary.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME gmem-${PROJECT_VERSION}-${GMEM_ZIP_ARCH})
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
  foreach(component IN ITEMS RUNTIME DEVELOPMENT)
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
  # Depends from dpkg-shlibdeps (libc6 for the library).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(same_library "${GMEM_DEB_PACKAGE_Runtime} (= ${PROJECT_VERSION})")
  # The debug files come in a package for each binary package.
  set(CPACK_COMPONENTS_ALL Runtime Development RuntimeDebug)
  if(TARGET gmem_tool)
    list(APPEND CPACK_COMPONENTS_ALL Tools ToolsDebug)
  endif()
  # The library and its development files install side by side with
  # another architecture's (libgmem1:i386 beside libgmem1:amd64): all they
  # hold outside the multiarch directory is the same for every
  # architecture. finish_debs.cmake writes the field, and drops the
  # maintainer scripts that would call ldconfig.
  set(CPACK_GMEM_DEB_MULTIARCH_SAME
    ${GMEM_DEB_PACKAGE_Runtime} ${GMEM_DEB_PACKAGE_Development} ${GMEM_DEB_PACKAGE_RuntimeDebug})
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/finish_debs.cmake)

  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${GMEM_DEB_PACKAGE_Runtime})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  # dpkg's ldconfig trigger updates the loader's cache, as Debian wants,
  # in place of maintainer scripts. The shlibs and symbols files tell
  # dpkg-shlibdeps what the packages built against the library need: the
  # version that brought GetBlock, 1.0.0, or later. (CPack's own shlibs
  # would name this version, and look for sonames in the debug files too.)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers
    ${CMAKE_CURRENT_LIST_DIR}/debian/shlibs ${CMAKE_CURRENT_LIST_DIR}/debian/symbols)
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

  # The debug packages: each needs the package whose binary it describes.
  set(debug_of_Runtime "the library;libgmem.so.1")
  set(debug_of_Tools "the tool;the gmem tool")
  foreach(component IN ITEMS Runtime Tools)
    list(GET debug_of_${component} 0 what)
    list(GET debug_of_${component} 1 binary)
    string(TOUPPER ${component}DEBUG debug)
    set(CPACK_DEBIAN_${debug}_PACKAGE_NAME ${GMEM_DEB_PACKAGE_${component}Debug})
    set(CPACK_DEBIAN_${debug}_PACKAGE_SECTION debug)
    set(CPACK_DEBIAN_${debug}_PACKAGE_DEPENDS "${GMEM_DEB_PACKAGE_${component}} (= ${PROJECT_VERSION})")
    set(CPACK_DEBIAN_${debug}_PACKAGE_SHLIBDEPS OFF)
    set(CPACK_DEBIAN_${debug}_DESCRIPTION
"shared 1000-byte memory block - debug symbols of ${what}
gmem lets the processes of one machine and one user share a named block of
1000 bytes.
.
This package holds the debug info of ${binary}, in /usr/lib/debug under
its build ID, where gdb finds it.")
  endforeach()
endif()

include(CPack)
