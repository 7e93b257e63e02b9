# The fixture of the package tests: installs the build into a new
# directory, then moves it, so that anything that still names the place it
# was installed to breaks the tests that use it.
#   cmake -DSETTINGS=<settings.cmake> -P install_fresh.cmake
include(${SETTINGS})

file(REMOVE_RECURSE ${GMEM_WORK_DIR})
set(staging ${GMEM_WORK_DIR}/staging)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${GMEM_BUILD_DIR} --prefix ${staging}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()
file(RENAME ${staging} ${GMEM_PREFIX})
message(STATUS "installed into ${staging}, moved to ${GMEM_PREFIX}")
