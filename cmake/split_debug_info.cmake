# Shipped binaries are stripped; their debug info goes into a file beside
# them, `<file>.debug`, which the stripped file names in its .gnu_debuglink
# section so that gdb finds it there. The build tree keeps its binaries
# whole, for debugging the tests.
#
#   gmem_install_stripped(<target> DESTINATION <dir> COMPONENT <component>)
#
# Call it after the install(TARGETS) that installs <target> to <dir>. The
# stripping belongs to <component>; the debug file to the component
# "Debug", which a plain `cmake --install` leaves out:
#   cmake --install <build> --component Debug    adds the debug files.
# With GMEM_INSTALL_DEBUG_ROOT set (a directory under the prefix, the
# global debug directory), the debug file goes there under its build ID
# instead, .build-id/ab/cdef....debug, as in Debian's -dbgsym packages:
# one name per build, so the debug files of two architectures never
# collide. It then belongs to the component <component>Debug, so that
# each package's debug files come in a package of their own.

set(GMEM_BUILD_ID_DEBUG_FILE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/build_id_debug_file.cmake)

function(gmem_install_stripped target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESTINATION;COMPONENT" "")
  foreach(tool CMAKE_OBJCOPY CMAKE_STRIP)
    if(NOT ${tool})
      message(FATAL_ERROR "gmem_install_stripped: ${tool} was not found")
    endif()
  endforeach()

  set(debug_file $<TARGET_FILE:${target}>.debug)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug_file}
    VERBATIM)
  set_property(TARGET ${target} APPEND PROPERTY ADDITIONAL_CLEAN_FILES ${debug_file})

  if(IS_ABSOLUTE "${arg_DESTINATION}")
    set(installed "\$ENV{DESTDIR}${arg_DESTINATION}/$<TARGET_FILE_NAME:${target}>")
  else()
    set(installed "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${arg_DESTINATION}/$<TARGET_FILE_NAME:${target}>")
  endif()
  # A re-install over an up-to-date file finds the link there already:
  # drop it before adding it again.
  install(CODE "
    message(STATUS \"Stripping: ${installed}\")
    execute_process(
      COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment
              --remove-section=.gnu_debuglink \"${installed}\"
      COMMAND_ERROR_IS_FATAL ANY)
    execute_process(
      COMMAND \"${CMAKE_OBJCOPY}\" \"--add-gnu-debuglink=${debug_file}\" \"${installed}\"
      COMMAND_ERROR_IS_FATAL ANY)"
    COMPONENT ${arg_COMPONENT})
  if(GMEM_INSTALL_DEBUG_ROOT)
    if(NOT CMAKE_READELF)
      message(FATAL_ERROR "gmem_install_stripped: CMAKE_READELF was not found")
    endif()
    set(by_build_id ${CMAKE_CURRENT_BINARY_DIR}/${target}-debug)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DREADELF=${CMAKE_READELF} -DDEBUG_FILE=${debug_file}
              -DDIRECTORY=${by_build_id} -P ${GMEM_BUILD_ID_DEBUG_FILE_SCRIPT}
      VERBATIM)
    set_property(TARGET ${target} APPEND PROPERTY ADDITIONAL_CLEAN_FILES ${by_build_id})
    install(DIRECTORY ${by_build_id}/ DESTINATION ${GMEM_INSTALL_DEBUG_ROOT}
      COMPONENT ${arg_COMPONENT}Debug EXCLUDE_FROM_ALL)
  else()
    install(FILES ${debug_file} DESTINATION ${arg_DESTINATION}
      COMPONENT Debug EXCLUDE_FROM_ALL)
  endif()
endfunction()
