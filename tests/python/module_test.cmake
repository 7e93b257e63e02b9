# Runs test_module.py in the virtual environment of the fixture, beside a
# C holder built against the installed tree with pkg-config, and another
# project's library named libgmem.so.1.
#   cmake -DSETTINGS=<settings.cmake> -DVENV=<directory> -DMYPY=<mypy>
#         -DSOURCE_DIR=<tests/python> -P module_test.cmake
include(${SETTINGS})
include(${GMEM_SOURCE_DIR}/tests/consumers/package_test.cmake)

set(directory ${GMEM_WORK_DIR}/python-module)
file(REMOVE_RECURSE ${directory})
file(MAKE_DIRECTORY ${directory})
compile_with_pkg_config(${GMEM_C_COMPILER} "${GMEM_C_FLAGS}" "--cflags --libs"
                        ${SOURCE_DIR}/holder.c ${directory}/holder)
file(WRITE ${directory}/other.c "int other_project(void) { return 1; }\n")
file(MAKE_DIRECTORY ${directory}/other)
run("compiling other.c" ${GMEM_C_COMPILER} -shared -fPIC ${directory}/other.c
    -o ${directory}/other/libgmem.so.1)

set(ENV{GMEM_TEST_LIBRARY} ${GMEM_PREFIX}/${GMEM_LIBDIR}/libgmem.so.1)
set(ENV{GMEM_TEST_HOLDER} ${directory}/holder)
set(ENV{GMEM_TEST_OTHER} ${directory}/other/libgmem.so.1)
set(ENV{GMEM_TEST_WORK} ${directory})
set(ENV{GMEM_TEST_MYPY} ${MYPY})
execute_process(COMMAND ${VENV}/bin/python ${SOURCE_DIR}/test_module.py
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "test_module.py failed (${status}):\n${output}")
endif()
message(STATUS "test_module.py:\n${output}")
