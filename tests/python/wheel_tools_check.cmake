# The build's check for the wheel's tools (python/wheel_python.cmake) asks
# python itself, not the directory CMake runs in: run where directories
# named build/, setuptools/ and wheel/ stand (as the source tree's build/
# does), a python without those modules (a new virtual environment's) is
# still found wanting, and Debian's python3 with them still passes.
#   cmake -DPYTHON=<python3 with the tools> -DSOURCE_DIR=<source root>
#         -DWORK=<directory> -P wheel_tools_check.cmake
include(${SOURCE_DIR}/python/wheel_python.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/build ${WORK}/setuptools ${WORK}/wheel)
execute_process(COMMAND ${PYTHON} -m venv --without-pip ${WORK}/bare RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "python3 -m venv failed")
endif()

# (python, whether it has the tools)
set(cases "${WORK}/bare/bin/python\;OFF" "${PYTHON}\;ON")
set(errors "")
foreach(case IN LISTS cases)
  list(GET case 0 python)
  list(GET case 1 expected)
  # The check runs in CMake's own directory: WORK here, by running this
  # script's function from a cmake -P started there.
  file(WRITE ${WORK}/check.cmake
    "include(${SOURCE_DIR}/python/wheel_python.cmake)\n"
    "gmem_python_has_wheel_tools(${python} found)\n"
    "message(\"\${found}\")\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -P ${WORK}/check.cmake WORKING_DIRECTORY ${WORK}
                  OUTPUT_VARIABLE found ERROR_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_STRIP_TRAILING_WHITESPACE)
  if(NOT found STREQUAL expected)
    string(APPEND errors "${python} in ${WORK}: the check said ${found}, expected ${expected}\n")
  endif()
endforeach()
if(errors)
  message(FATAL_ERROR "${errors}")
endif()
message(STATUS "the check for the wheel's tools asks python, not the directory it runs in")
