# What each Debian package holds besides its component's files: Debian's
# copyright file (the licence in the machine-readable format) and the
# changelog, in /usr/share/doc/<package>. Included by ../CMakeLists.txt
# with GMEM_DEB_PACKAGES; cpack.cmake names the packages by these.
set(GMEM_DEB_PACKAGE_Runtime libgmem1)
set(GMEM_DEB_PACKAGE_Development libgmem-dev)
set(GMEM_DEB_PACKAGE_Tools gmem-tools)
# The debug files, a package for each binary package, as Debian's own
# -dbgsym packages.
set(GMEM_DEB_PACKAGE_RuntimeDebug libgmem1-dbgsym)
set(GMEM_DEB_PACKAGE_ToolsDebug gmem-tools-dbgsym)

# The changelog's latest entry must be this version: a version bump needs
# an entry of its own.
set(changelog ${CMAKE_CURRENT_LIST_DIR}/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
file(STRINGS ${changelog} latest LIMIT_COUNT 1)
if(NOT latest MATCHES "^gmem \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "${changelog}: the latest entry is not of ${PROJECT_VERSION}: ${latest}")
endif()
set(changelog_gz ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E copy ${changelog} ${CMAKE_CURRENT_BINARY_DIR}/changelog
  COMMAND ${GMEM_GZIP} -9nf ${CMAKE_CURRENT_BINARY_DIR}/changelog
  DEPENDS ${changelog}
  VERBATIM)
add_custom_target(gmem_deb_changelog ALL DEPENDS ${changelog_gz})

# debian/copyright: the licence's terms (what follows its copyright line)
# indented by one space, an empty line as " .": the MIT licence, which
# Debian names Expat (copyright.in).
file(STRINGS ${GMEM_LICENSE_FILE} license_lines)
set(GMEM_COPYRIGHT "")
set(GMEM_LICENSE_TEXT "")
foreach(line IN LISTS license_lines)
  if(NOT GMEM_COPYRIGHT)
    if(line MATCHES "^Copyright \\(c\\) (.+)$")
      set(GMEM_COPYRIGHT "${CMAKE_MATCH_1}")
    endif()
  elseif(line STREQUAL "")
    string(APPEND GMEM_LICENSE_TEXT " .\n")
  else()
    string(APPEND GMEM_LICENSE_TEXT " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" GMEM_LICENSE_TEXT "${GMEM_LICENSE_TEXT}")
if(NOT GMEM_COPYRIGHT)
  message(FATAL_ERROR "${GMEM_LICENSE_FILE} has no line \"Copyright (c) ...\"")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in copyright @ONLY)

foreach(component IN ITEMS Runtime Development Tools RuntimeDebug ToolsDebug)
  set(exclude "")
  if(component MATCHES "Debug$")
    set(exclude EXCLUDE_FROM_ALL)  # as the debug files themselves
  endif()
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${changelog_gz}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${GMEM_DEB_PACKAGE_${component}}
    COMPONENT ${component} ${exclude})
endforeach()
