# Run by cpack after it made the Debian packages (CPACK_POST_BUILD_SCRIPTS),
# on each of CPACK_PACKAGE_FILES, for what CPack 3.25's DEB generator
# cannot say:
#   - Multi-Arch: same for the packages in CPACK_GMEM_DEB_MULTIARCH_SAME
#     (the generator writes no Multi-Arch field);
#   - Build-Ids for a package of debug files under usr/lib/debug/.build-id,
#     as Debian's -dbgsym packages have: the build IDs of the binaries they
#     describe, by which a binary's debug package is found;
#   - no maintainer scripts: for a shared library under /usr/lib the
#     generator adds a postinst and a postrm that only call ldconfig, which
#     the library's ldconfig trigger does in their place. A script that
#     does anything else stops the build here.
# Each package is unpacked with dpkg-deb -R and built again with dpkg-deb.
find_program(dpkg_deb dpkg-deb REQUIRED)
set(ldconfig_only "^#!/bin/sh\n\nset -e\n\nif \\[ \"\\$1\" = \"(configure|remove)\" \\]; then\n\tldconfig\nfi\n$")

# add_field(<name> <value>): a field after Architecture in ${control}.
macro(add_field name value)
  string(REGEX REPLACE "(^|\n)(Architecture: [^\n]+\n)" "\\1\\2${name}: ${value}\n"
         control "${control}")
endmacro()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  get_filename_component(name ${deb} NAME_WE)
  set(tree ${CPACK_TOPLEVEL_DIRECTORY}/finish/${name})
  file(REMOVE_RECURSE ${tree})
  file(MAKE_DIRECTORY ${CPACK_TOPLEVEL_DIRECTORY}/finish)
  execute_process(COMMAND ${dpkg_deb} -R ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)

  file(READ ${tree}/DEBIAN/control control)
  if(NOT control MATCHES "(^|\n)Package: ([^\n]+)\n")
    message(FATAL_ERROR "${deb}: its control file has no Package field:\n${control}")
  endif()
  set(package ${CMAKE_MATCH_2})
  if(package IN_LIST CPACK_GMEM_DEB_MULTIARCH_SAME)
    add_field(Multi-Arch same)
  endif()
  file(GLOB_RECURSE debug_files RELATIVE ${tree}/usr/lib/debug/.build-id
       ${tree}/usr/lib/debug/.build-id/*.debug)
  if(debug_files)
    list(TRANSFORM debug_files REPLACE "/|\\.debug$" "")
    list(SORT debug_files)
    list(JOIN debug_files " " build_ids)
    add_field(Build-Ids "${build_ids}")
  endif()
  file(WRITE ${tree}/DEBIAN/control "${control}")
  foreach(script IN ITEMS postinst postrm)
    if(EXISTS ${tree}/DEBIAN/${script})
      file(READ ${tree}/DEBIAN/${script} text)
      if(NOT text MATCHES "${ldconfig_only}")
        message(FATAL_ERROR "${deb}: its ${script} does more than call ldconfig:\n${text}")
      endif()
      file(REMOVE ${tree}/DEBIAN/${script})
    endif()
  endforeach()

  execute_process(COMMAND ${dpkg_deb} --root-owner-group -Zxz --build ${tree} ${deb}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
