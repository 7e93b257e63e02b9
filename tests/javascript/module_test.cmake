# Runs test_module.js with node's test runner on the fixture's copy of the
# package, beside a C holder built against the installed tree with
# pkg-config, and another project's library named libgmem.so.1.
#   cmake -DSETTINGS=<settings.cmake> -DNODE=<node> -DCOPY=<directory>
#         -DHOLDER_SOURCE=<holder.c> -DTEST_SCRIPT=<test_module.js>
#         -P module_test.cmake
include(${SETTINGS})
include(${GMEM_SOURCE_DIR}/tests/consumers/package_test.cmake)

set(directory ${GMEM_WORK_DIR}/javascript-module)
file(REMOVE_RECURSE ${directory})
file(MAKE_DIRECTORY ${directory}/other)
compile_with_pkg_config(${GMEM_C_COMPILER} "${GMEM_C_FLAGS}" "--cflags --libs"
                        ${HOLDER_SOURCE} ${directory}/holder)
file(WRITE ${directory}/other.c "int other_project(void) { return 1; }\n")
run("compiling other.c" ${GMEM_C_COMPILER} -shared -fPIC ${directory}/other.c
    -o ${directory}/other/libgmem.so.1)

set(ENV{GMEM_TEST_PACKAGE} ${COPY})
set(ENV{GMEM_TEST_LIBRARY} ${GMEM_PREFIX}/${GMEM_LIBDIR}/libgmem.so.1)
set(ENV{GMEM_TEST_HOLDER} ${directory}/holder)
set(ENV{GMEM_TEST_OTHER} ${directory}/other/libgmem.so.1)
execute_process(COMMAND ${NODE} --test ${TEST_SCRIPT}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "test_module.js failed (${status}):\n${output}")
endif()
message(STATUS "test_module.js:\n${output}")
