# Builds the module's wheel with a copy of the library inside it, at build
# time, when the library is built:
#   cmake -DPYTHON=<python3> -DSOURCE_DIR=<python/> -DLICENSE=<LICENSE>
#         -DLIBRARY=<libgmem.so.1 or gmem.dll> -DSTRIP=<strip>
#         -DPLATFORM=<manylinux_<arch> | musllinux_<x>_<y>_<arch> | win32 | win_amd64>
#         [-DOBJDUMP=<objdump>] -DPROJECT_DIR=<source root> -DWORK_DIR=<dir> -DOUT_DIR=<dir>
#         [-DSDIST=ON] -P build_wheel.cmake
# The sources are copied into WORK_DIR (setuptools' build and egg-info
# directories stay out of the source tree) with the library, stripped, as
# gmem/libgmem.so.1 or gmem/gmem.dll. OUT_DIR gets the one wheel.
#
# A Linux wheel's platform tag is manylinux_<major>_<minor>_<arch>, the
# newest glibc symbol version the library needs (with its older alias,
# manylinux2014 for 2.17): pip installs it on any system whose glibc is
# that version or later.
cmake_minimum_required(VERSION 3.25)
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${output}")
  endif()
endfunction()

set(copy ${WORK_DIR}/source)
file(REMOVE_RECURSE ${copy})
file(GLOB old_wheels ${OUT_DIR}/*.whl)
if(old_wheels)
  file(REMOVE ${old_wheels})
endif()
file(MAKE_DIRECTORY ${copy})
file(COPY ${SOURCE_DIR}/src ${SOURCE_DIR}/pyproject.toml ${SOURCE_DIR}/setup.py ${SOURCE_DIR}/README.md ${LICENSE}
     DESTINATION ${copy})
if(PLATFORM MATCHES "^manylinux_(.+)$")
  include(${PROJECT_DIR}/cmake/glibc_versions.cmake)
  gmem_manylinux_tag(${OBJDUMP} ${LIBRARY} ${CMAKE_MATCH_1} PLATFORM)
  set(bundled libgmem.so.1)
elseif(PLATFORM MATCHES "^musllinux_")
  set(bundled libgmem.so.1)
else()
  set(bundled gmem.dll)
endif()
file(COPY_FILE ${LIBRARY} ${copy}/src/gmem/${bundled})
run("strip ${bundled}" ${STRIP} --strip-unneeded ${copy}/src/gmem/${bundled})

# Python alone (ctypes), so "py3-none", but for one platform: the
# library's (setup.py makes it so). bdist_wheel takes one platform tag; a
# PLATFORM of more ("a.b": the alias beside the tag, as pip names a
# compressed tag set) is built with the first, then unpacked and packed
# again with every one.
string(REPLACE "." ";" platforms "${PLATFORM}")
list(GET platforms 0 first_platform)
file(WRITE ${copy}/setup.cfg "[bdist_wheel]\npython_tag = py3\nplat_name = ${first_platform}\n")
set(built ${WORK_DIR}/built)
set(unpacked ${WORK_DIR}/unpacked)
file(REMOVE_RECURSE ${built} ${unpacked})
run("python3 -m build" ${PYTHON} -I -m build --wheel --no-isolation --outdir ${built} ${copy})
file(GLOB wheel ${built}/*.whl)
file(MAKE_DIRECTORY ${OUT_DIR})
list(LENGTH platforms platform_count)
if(platform_count EQUAL 1)
  file(COPY ${wheel} DESTINATION ${OUT_DIR})
else()
  run("wheel unpack" ${PYTHON} -I -m wheel unpack --dest ${unpacked} ${wheel})
  file(GLOB wheel_file ${unpacked}/*/*.dist-info/WHEEL)
  file(STRINGS ${wheel_file} lines)
  set(rewritten "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^Tag: " AND NOT line STREQUAL "")
      string(APPEND rewritten "${line}\n")
    endif()
  endforeach()
  foreach(platform IN LISTS platforms)
    string(APPEND rewritten "Tag: py3-none-${platform}\n")
  endforeach()
  file(WRITE ${wheel_file} "${rewritten}")
  file(GLOB tree ${unpacked}/*)
  run("wheel pack" ${PYTHON} -I -m wheel pack --dest-dir ${OUT_DIR} ${tree})
endif()
file(GLOB wheels ${OUT_DIR}/*.whl)
message(STATUS "Built ${wheels}")

# With SDIST, the source distribution too, which builds the library from
# its sources with CMake when pip installs it (setup.py), for the systems
# no wheel fits: the module's files and, in native/, what a build of the
# library alone reads (the top-level CMakeLists.txt with the options that
# leave out all else, the library's sources and headers). OUT_DIR gets
# gmem-shared-block-<version>.tar.gz beside the wheel.
if(SDIST)
  set(sdist_copy ${WORK_DIR}/sdist-source)
  file(REMOVE_RECURSE ${sdist_copy})
  file(MAKE_DIRECTORY ${sdist_copy}/native/packaging)
  file(COPY ${SOURCE_DIR}/src ${SOURCE_DIR}/pyproject.toml ${SOURCE_DIR}/setup.py ${SOURCE_DIR}/README.md
            ${LICENSE}
       DESTINATION ${sdist_copy})
  file(COPY ${PROJECT_DIR}/CMakeLists.txt ${LICENSE} ${PROJECT_DIR}/include
            ${PROJECT_DIR}/shared_block
       DESTINATION ${sdist_copy}/native)
  file(COPY ${PROJECT_DIR}/packaging/layout.cmake DESTINATION ${sdist_copy}/native/packaging)
  file(WRITE ${sdist_copy}/MANIFEST.in "graft native\n")
  file(GLOB old ${OUT_DIR}/*.tar.gz)
  if(old)
    file(REMOVE ${old})
  endif()
  run("python3 -m build --sdist" ${PYTHON} -I -m build --sdist --no-isolation --outdir ${OUT_DIR} ${sdist_copy})
  file(GLOB sdist ${OUT_DIR}/*.tar.gz)
  message(STATUS "Built ${sdist}")
endif()
