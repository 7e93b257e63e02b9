# Checks the installed tree: exactly the expected files, the shared
# object's version links on Linux, and text files that name no path of the
# source or build tree (nor the one the tree was installed to, which lies
# inside the build tree), so the tree can live anywhere.
#   cmake -DSETTINGS=<settings.cmake> -P check_install_tree.cmake
include(${SETTINGS})

string(TOLOWER "${GMEM_BUILD_TYPE}" config)
if(config STREQUAL "")
  set(config noconfig)
endif()
set(package ${GMEM_LIBDIR}/cmake/gmem)
set(expected
  ${GMEM_INCLUDEDIR}/gmem.h
  ${GMEM_INCLUDEDIR}/gmem.hpp
  ${package}/gmemConfig.cmake
  ${package}/gmemConfigVersion.cmake
  ${package}/gmemTargets.cmake
  ${package}/gmemTargets-${config}.cmake
  ${GMEM_LIBDIR}/pkgconfig/gmem.pc)
string(REGEX MATCH "^[0-9]+" major ${GMEM_VERSION})
# Each shipped binary has its debug file beside it (the fixture installs
# the Debug component too).
# The tool's man page and bash completion on Linux.
if(GMEM_BUILD_TOOL)
  if(GMEM_WINDOWS)
    list(APPEND expected ${GMEM_BINDIR}/gmem.exe ${GMEM_BINDIR}/gmem.exe.debug)
  else()
    list(APPEND expected ${GMEM_BINDIR}/gmem ${GMEM_BINDIR}/gmem.debug
      share/man/man1/gmem.1.gz share/bash-completion/completions/gmem)
  endif()
endif()
# On Windows also MSVC's import library, the .def it is made from, and
# what the zip has at its top.
if(GMEM_WINDOWS)
  list(APPEND expected
    ${GMEM_BINDIR}/gmem.dll ${GMEM_BINDIR}/gmem.dll.debug ${GMEM_LIBDIR}/libgmem.dll.a
    ${GMEM_LIBDIR}/gmem.lib ${GMEM_LIBDIR}/gmem.def README.txt LICENSE.txt)
else()
  list(APPEND expected ${GMEM_LIBDIR}/libgmem.so.${GMEM_VERSION}.debug share/man/man3/GetBlock.3.gz)
  # "name -> target" for a link, "name" for a file.
  set(library_files
    "libgmem.so -> libgmem.so.${major}"
    "libgmem.so.${major} -> libgmem.so.${GMEM_VERSION}"
    "libgmem.so.${GMEM_VERSION}")
  foreach(entry IN LISTS library_files)
    string(REGEX MATCH "^([^ ]+)( -> (.+))?$" ignored "${entry}")
    set(file ${GMEM_PREFIX}/${GMEM_LIBDIR}/${CMAKE_MATCH_1})
    set(target "${CMAKE_MATCH_3}")
    list(APPEND expected ${GMEM_LIBDIR}/${CMAKE_MATCH_1})
    if(target AND NOT IS_SYMLINK ${file})
      string(APPEND errors "${file} is not a link to ${target}\n")
    elseif(target)
      file(READ_SYMLINK ${file} actual)
      if(NOT actual STREQUAL target)
        string(APPEND errors "${file} links to ${actual}, not to ${target}\n")
      endif()
    elseif(IS_SYMLINK ${file} OR NOT EXISTS ${file})
      string(APPEND errors "${file} is not a regular file\n")
    endif()
  endforeach()
endif()

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${GMEM_PREFIX} ${GMEM_PREFIX}/*)
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  list(JOIN installed "\n  " installed_text)
  list(JOIN expected "\n  " expected_text)
  string(APPEND errors "installed:\n  ${installed_text}\nexpected:\n  ${expected_text}\n")
endif()

foreach(file IN LISTS installed)
  if(file MATCHES "\\.(cmake|pc|h|hpp)$")
    file(READ ${GMEM_PREFIX}/${file} text)
    foreach(tree IN ITEMS ${GMEM_SOURCE_DIR} ${GMEM_BUILD_DIR})
      string(FIND "${text}" "${tree}" at)
      if(NOT at EQUAL -1)
        string(APPEND errors "${file} names ${tree}\n")
      endif()
    endforeach()
  endif()
endforeach()

if(errors)
  message(FATAL_ERROR "${GMEM_PREFIX}:\n${errors}")
endif()
list(LENGTH installed count)
message(STATUS "${GMEM_PREFIX}: the ${count} expected files")
