# The fixture of the package tests: installs the build into a new
# directory, then moves it, so that anything that still names the place it
# was installed to breaks the tests that use it.
#   cmake -DSETTINGS=<settings.cmake> -P install_fresh.cmake
include(${SETTINGS})

file(REMOVE_RECURSE ${GMEM_WORK_DIR})
set(staging ${GMEM_WORK_DIR}/staging)
# What a plain install ships, then the debug files a user adds beside it.
foreach(component IN ITEMS "" Debug)
  if(component)
    set(only --component ${component})
  else()
    set(only "")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${GMEM_BUILD_DIR} --prefix ${staging} ${only}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install ${only} failed:\n${output}")
  endif()
endforeach()
file(RENAME ${staging} ${GMEM_PREFIX})
message(STATUS "installed into ${staging}, moved to ${GMEM_PREFIX}")
