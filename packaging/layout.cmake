# How the install is laid out for Debian's packages. Included before the
# targets' install rules, since it changes where they put things.
#
# GMEM_DEB_PACKAGES (the `deb` preset, with the prefix /usr): `cpack` makes
# the Debian packages (packaging/cpack.cmake), and
#   - the debug files go under lib/debug/.build-id, named by the build ID
#     of the binary they describe: gdb's global debug directory, where it
#     looks for them by that ID, and out of the directories that must hold
#     stripped files only;
#   - the tool gets no run path: the library is in the loader's own
#     directory (/usr/lib/<triplet>), and Debian's binaries carry none.
option(GMEM_DEB_PACKAGES "Lay the install out for the Debian packages (with the prefix /usr)" OFF)
if(GMEM_DEB_PACKAGES)
  if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    message(FATAL_ERROR "GMEM_DEB_PACKAGES needs CMAKE_INSTALL_PREFIX=/usr, not ${CMAKE_INSTALL_PREFIX}")
  endif()
  set(GMEM_INSTALL_DEBUG_ROOT lib/debug)
  set(CMAKE_SKIP_INSTALL_RPATH ON)
endif()

# The component of the gmem tool: Tools, a package of its own on Debian;
# on Windows the zip's Runtime, beside gmem.dll in bin/ (each component is
# added to the zip on its own, and two that both fill bin/ list it twice).
if(WIN32)
  set(GMEM_TOOL_COMPONENT Runtime)
else()
  set(GMEM_TOOL_COMPONENT Tools)
endif()
