# gmem.hpp as installed, in a C++20 project built with find_package (this
# directory's CMakeLists.txt) and run on this platform: header_checks, and
# on Linux plugin_host with refusing_plugin.
#   cmake -DSETTINGS=<settings.cmake> -DSOURCE_DIR=<tests/cpp_header> -P header_test.cmake
include(${SETTINGS})
include(${GMEM_SOURCE_DIR}/tests/consumers/package_test.cmake)

set(directory ${GMEM_WORK_DIR}/cpp-header)
file(REMOVE_RECURSE ${directory})
file(MAKE_DIRECTORY ${directory})

set(build ${directory}/build)
build_with_cmake(${SOURCE_DIR} ${build})
file(READ ${SOURCE_DIR}/header_checks.txt expected)
expect_output("${expected}" ${build}/header_checks${GMEM_EXECUTABLE_SUFFIX})
if(NOT GMEM_WINDOWS)
  file(READ ${SOURCE_DIR}/plugin_host.txt expected)
  set(ENV{LD_LIBRARY_PATH} ${GMEM_PREFIX}/${GMEM_LIBDIR})
  expect_output("${expected}" ${build}/plugin_host ${build}/refusing_plugin.so)
endif()
