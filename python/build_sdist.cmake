# Builds the module's source distribution, which builds the library from
# its sources with CMake when pip installs it (setup.py), for the systems
# no wheel fits:
#   cmake -DPYTHON=<python3> -DSOURCE_DIR=<python/> -DPROJECT_DIR=<source root>
#         -DWORK_DIR=<dir> -DOUT_DIR=<dir> -P build_sdist.cmake
# The module's files and, in native/, what a build of the library alone
# reads (the top-level CMakeLists.txt with the options that leave out all
# else, the library's sources and headers), copied into WORK_DIR; OUT_DIR
# gets gmem_shared_block-<version>.tar.gz.
cmake_minimum_required(VERSION 3.25)
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${output}")
  endif()
endfunction()

set(copy ${WORK_DIR}/sdist-source)
file(REMOVE_RECURSE ${copy})
file(MAKE_DIRECTORY ${copy}/native/packaging ${OUT_DIR})
file(COPY ${SOURCE_DIR}/src ${SOURCE_DIR}/pyproject.toml ${SOURCE_DIR}/setup.py ${SOURCE_DIR}/README.md
          ${PROJECT_DIR}/LICENSE
     DESTINATION ${copy})
file(COPY ${PROJECT_DIR}/CMakeLists.txt ${PROJECT_DIR}/LICENSE ${PROJECT_DIR}/include
          ${PROJECT_DIR}/shared_block
     DESTINATION ${copy}/native)
file(COPY ${PROJECT_DIR}/packaging/layout.cmake DESTINATION ${copy}/native/packaging)
file(WRITE ${copy}/MANIFEST.in "graft native\n")
file(GLOB old ${OUT_DIR}/*.tar.gz)
if(old)
  file(REMOVE ${old})
endif()
run("python3 -m build --sdist" ${PYTHON} -I -m build --sdist --no-isolation --outdir ${OUT_DIR} ${copy})
file(GLOB sdist ${OUT_DIR}/*.tar.gz)
message(STATUS "Built ${sdist}")
