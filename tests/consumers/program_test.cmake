# Builds a program against the installed tree the way its users would, runs
# it and checks what it prints:
#   cmake -DSETTINGS=<settings.cmake> -DNAME=<name> -DHOW=<how>
#         (-DSOURCE_DIR=<directory> | -DREADME=<README.md> -DEXAMPLE=<example>)
#         -P program_test.cmake
# The sources are those of SOURCE_DIR, with the expected output in its
# expected_output.txt, or the README's EXAMPLE (readme_examples.cmake). The
# test works in the directory NAME of the tests' work directory.
# HOW says how the program is built:
#   cmake    a CMake project, using find_package(gmem); its program is `app`,
#            run once, or with -DROLES=<role>,<role>... once per role, all
#            at the same time (expect_output_together)
#   link     the one C file, with `pkg-config --cflags --libs gmem`
#   compile  the one C file, with `pkg-config --cflags gmem`: it loads the
#            library at run time
#   python   the one Python file, run with PYTHON when given (a virtual
#            environment's), else with the build's python3
#   python-reader  the one Python file, which reads the block without the
#            library, run beside a test_helper holder of the build by
#            python_reader_test.py, which checks that the block survives it
include(${CMAKE_CURRENT_LIST_DIR}/package_test.cmake)

# expect_output_together_beside_other_bytes(<expected> <program> <role>...):
# Linux, as expect_output_together, while the installed gmem tool holds a
# block that has other bytes at its start ("Hello from C", as a user's
# `gmem hold &` and `gmem write 0 --string ...` leave it). A program that
# waits for a state it did not make would wait for ever: after 120 s the
# roles are killed and the test fails.
function(expect_output_together_beside_other_bytes expected program)
  set(gmem ${GMEM_PREFIX}/${GMEM_BINDIR}/gmem)
  list(JOIN ARGN " " roles)
  set(script "\"$0\" hold > hold.log & hold=$!; ")
  string(APPEND script "for i in $(seq 200); do grep -q holding hold.log && break; sleep 0.05; done; ")
  string(APPEND script "\"$0\" write 0 --string 'Hello from C' || exit 90; ")
  string(APPEND script "pids=''; for role in ${roles}; do timeout -s KILL 120 \"$1\" $role & pids=\"$pids $!\"; done; ")
  string(APPEND script "status=0; for pid in $pids; do wait $pid || status=$?; done; ")
  string(APPEND script "kill -INT $hold; wait $hold; exit $status")
  execute_process(COMMAND sh -c "${script}" ${gmem} ${program} WORKING_DIRECTORY ${directory}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
  if(NOT status EQUAL 0 OR NOT output STREQUAL expected)
    message(FATAL_ERROR "${program} as ${roles} at once, beside a block that holds \"Hello from C\": "
                        "exit status ${status}, printed\n${output}expected\n${expected}standard error:\n${error}")
  endif()
  message(STATUS "${program} as ${roles} at once, beside other bytes, printed\n${output}")
endfunction()

set(directory ${GMEM_WORK_DIR}/${NAME})
file(REMOVE_RECURSE ${directory})
if(README)
  include(${CMAKE_CURRENT_LIST_DIR}/readme_examples.cmake)
  set(SOURCE_DIR ${directory}/source)
  readme_example(${README} ${EXAMPLE} ${SOURCE_DIR})
  file(READ ${SOURCE_DIR}/output expected)
else()
  file(READ ${SOURCE_DIR}/expected_output.txt expected)
endif()
set(build ${directory}/build)
file(MAKE_DIRECTORY ${build})
set(program ${build}/app${GMEM_EXECUTABLE_SUFFIX})

if(HOW STREQUAL "cmake")
  build_with_cmake(${SOURCE_DIR} ${build}
    -DGMEM_EXPECTED_VERSION=${GMEM_VERSION}
    -DGMEM_EXPECTED_INCLUDE_DIR=${GMEM_PREFIX}/${GMEM_INCLUDEDIR})
  if(ROLES)
    string(REPLACE "," ";" roles "${ROLES}")
    expect_output_together("${expected}" ${program} ${roles})
    if(NOT GMEM_WINDOWS AND GMEM_BUILD_TOOL)
      expect_output_together_beside_other_bytes("${expected}" ${program} ${roles})
    endif()
  else()
    expect_output("${expected}" ${program})
  endif()
  return()
endif()

file(GLOB sources ${SOURCE_DIR}/*.c ${SOURCE_DIR}/*.py)
list(LENGTH sources count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${SOURCE_DIR}: expected one C or Python file, found: ${sources}")
endif()
use_installed_library(${build})
if(HOW STREQUAL "python")
  if(NOT PYTHON)
    set(PYTHON ${GMEM_PYTHON})
  endif()
  expect_output("${expected}" ${PYTHON} ${sources})
elseif(HOW STREQUAL "python-reader")
  run("${sources} beside a holder" ${GMEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/python_reader_test.py
      ${GMEM_BUILD_DIR}/bin/test_helper ${sources} ${SOURCE_DIR}/output)
elseif(HOW STREQUAL "link" OR HOW STREQUAL "compile")
  set(options "--cflags --libs")
  if(HOW STREQUAL "compile")
    set(options --cflags)
  endif()
  compile_with_pkg_config(${GMEM_C_COMPILER} "${GMEM_C_FLAGS}" "${options}" ${sources} ${program})
  expect_output("${expected}" ${program})
  if(HOW STREQUAL "compile" AND NOT GMEM_WINDOWS)
    expect_refused_block(${program})
  endif()
else()
  message(FATAL_ERROR "HOW=${HOW}: not cmake, link, compile or python")
endif()
