# Builds the module's wheel with a copy of the library inside it, at build
# time, when the library is built:
#   cmake -DPYTHON=<python3> -DSOURCE_DIR=<python/> -DLICENSE=<LICENSE>
#         -DLIBRARY=<libgmem.so.1 or gmem.dll> -DSTRIP=<strip>
#         -DPLATFORM=<manylinux_<arch> | win32 | win_amd64>
#         [-DOBJDUMP=<objdump>] -DWORK_DIR=<dir> -DOUT_DIR=<dir>
#         -P build_wheel.cmake
# The sources are copied into WORK_DIR (setuptools' build and egg-info
# directories stay out of the source tree) with the library, stripped, as
# gmem/libgmem.so.1 or gmem/gmem.dll. OUT_DIR gets the one wheel.
#
# A Linux wheel's platform tag is manylinux_<major>_<minor>_<arch>, the
# newest glibc symbol version the library needs: pip installs it on any
# system whose glibc is that version or later.
cmake_minimum_required(VERSION 3.25)
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${output}")
  endif()
endfunction()

set(copy ${WORK_DIR}/source)
file(REMOVE_RECURSE ${copy} ${OUT_DIR})
file(MAKE_DIRECTORY ${copy})
file(COPY ${SOURCE_DIR}/src ${SOURCE_DIR}/pyproject.toml ${SOURCE_DIR}/README.md ${LICENSE}
     DESTINATION ${copy})
get_filename_component(library_name ${LIBRARY} NAME)
if(PLATFORM MATCHES "^manylinux_(.+)$")
  set(arch ${CMAKE_MATCH_1})
  set(bundled libgmem.so.1)
  execute_process(COMMAND ${OBJDUMP} -T ${LIBRARY} RESULT_VARIABLE status
                  OUTPUT_VARIABLE symbols ERROR_VARIABLE symbols)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objdump -T ${LIBRARY} failed:\n${symbols}")
  endif()
  string(REGEX MATCHALL "GLIBC_[0-9]+\\.[0-9]+" versions "${symbols}")
  list(TRANSFORM versions REPLACE "GLIBC_" "")
  list(REMOVE_DUPLICATES versions)
  list(SORT versions COMPARE NATURAL ORDER DESCENDING)
  list(GET versions 0 newest)
  string(REPLACE "." "_" newest "${newest}")
  set(PLATFORM manylinux_${newest}_${arch})
else()
  set(bundled gmem.dll)
endif()
file(COPY_FILE ${LIBRARY} ${copy}/src/gmem/${bundled})
run("strip ${bundled}" ${STRIP} --strip-unneeded ${copy}/src/gmem/${bundled})

# Pure Python (ctypes), so "py3-none", but for one platform: the library's.
file(WRITE ${copy}/setup.cfg "[bdist_wheel]\npython_tag = py3\nplat_name = ${PLATFORM}\n")
run("python3 -m build" ${PYTHON} -I -m build --wheel --no-isolation --outdir ${OUT_DIR} ${copy})
file(GLOB wheels ${OUT_DIR}/*.whl)
message(STATUS "Built ${wheels}")
