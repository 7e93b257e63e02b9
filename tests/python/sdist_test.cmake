# The source distribution where no wheel fits: pip installs it offline into
# a new virtual environment with the system's setuptools and wheel
# (--no-build-isolation), building the library from its sources with
# CMake; the module then shares the block, through the library it built,
# with a C holder built against the installed tree.
#   cmake -DSETTINGS=<settings.cmake> -DPYTHON=<python3 with setuptools and wheel>
#         -DSDIST_DIR=<dir> -DSOURCE_DIR=<tests/python> -P sdist_test.cmake
include(${SETTINGS})
include(${GMEM_SOURCE_DIR}/tests/consumers/package_test.cmake)

file(GLOB sdist ${SDIST_DIR}/*.tar.gz)
list(LENGTH sdist count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${SDIST_DIR}: expected one source distribution, found: ${sdist}")
endif()
set(directory ${GMEM_WORK_DIR}/python-sdist)
set(venv ${directory}/venv)
file(REMOVE_RECURSE ${directory})
file(MAKE_DIRECTORY ${directory})
run("python3 -m venv" ${PYTHON} -m venv --system-site-packages ${venv})
run("pip install ${sdist}" ${venv}/bin/python -m pip install --no-index --no-deps --no-build-isolation
    --disable-pip-version-check ${sdist})
message(STATUS "${venv}: gmem built and installed from ${sdist}")

compile_with_pkg_config(${GMEM_C_COMPILER} "${GMEM_C_FLAGS}" "--cflags --libs"
                        ${SOURCE_DIR}/holder.c ${directory}/holder)
set(ENV{GMEM_TEST_HOLDER} ${directory}/holder)
set(ENV{GMEM_TEST_HOLDER_LIBRARY_DIR} ${GMEM_PREFIX}/${GMEM_LIBDIR})
run("sdist_check.py" ${venv}/bin/python ${SOURCE_DIR}/sdist_check.py)
message(STATUS "the module built from ${sdist} shares the block with a C holder")
