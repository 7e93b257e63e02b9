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
# With GMEM_INSTALL_STRIPPED off it does nothing: the binary is installed
# whole, as the build tree has it.

function(gmem_install_stripped target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESTINATION;COMPONENT" "")
  if(NOT GMEM_INSTALL_STRIPPED)
    return()
  endif()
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
  install(FILES ${debug_file} DESTINATION ${arg_DESTINATION}
    COMPONENT Debug EXCLUDE_FROM_ALL)
endfunction()
