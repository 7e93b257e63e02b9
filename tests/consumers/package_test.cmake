# Helpers of the package test scripts: build a program against the
# installed tree as its users would, run it, check what it prints.
# The including script was given -DSETTINGS=<settings.cmake>.
include(${SETTINGS})

# Programs built for the tests must compile cleanly against gmem.h.
set(GMEM_WARNINGS "-Wall -Wextra -Werror")

include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

# build_with_cmake(<source dir> <build dir>): configures and builds a CMake
# project that finds gmem with find_package, for this build's platform:
# natively with the prefix in CMAKE_PREFIX_PATH; for Windows with the same
# toolchain file, whose searches stay under their roots, so the prefix
# becomes one more root.
function(build_with_cmake source build)
  set(arguments -S ${source} -B ${build} -G ${GMEM_GENERATOR}
      -DCMAKE_MAKE_PROGRAM=${GMEM_MAKE_PROGRAM}
      -DCMAKE_BUILD_TYPE=${GMEM_BUILD_TYPE}
      "-DCMAKE_C_FLAGS=${GMEM_C_FLAGS} ${GMEM_WARNINGS}"
      "-DCMAKE_CXX_FLAGS=${GMEM_CXX_FLAGS} ${GMEM_WARNINGS}"
      "-DCMAKE_EXE_LINKER_FLAGS=${GMEM_EXE_LINKER_FLAGS}")
  if(GMEM_TOOLCHAIN_FILE)
    list(APPEND arguments -DCMAKE_TOOLCHAIN_FILE=${GMEM_TOOLCHAIN_FILE}
         -DCMAKE_FIND_ROOT_PATH=${GMEM_PREFIX})
  else()
    list(APPEND arguments -DCMAKE_C_COMPILER=${GMEM_C_COMPILER}
         -DCMAKE_CXX_COMPILER=${GMEM_CXX_COMPILER} -DCMAKE_PREFIX_PATH=${GMEM_PREFIX})
  endif()
  run("configuring ${source}" ${CMAKE_COMMAND} ${arguments} ${ARGN})
  run("building ${source}" ${CMAKE_COMMAND} --build ${build})
endfunction()

# compile_with_pkg_config(<compiler> <flags> <options> <source> <program>):
# one compiler call with the flags that `pkg-config <options> gmem` gives,
# as a Makefile would. PKG_CONFIG_LIBDIR names the installed tree's
# directory alone: no other .pc file (of the build machine, say) can answer.
function(compile_with_pkg_config compiler flags options source program)
  set(ENV{PKG_CONFIG_LIBDIR} ${GMEM_PREFIX}/${GMEM_LIBDIR}/pkgconfig)
  unset(ENV{PKG_CONFIG_PATH})
  separate_arguments(option_list UNIX_COMMAND "${options}")
  execute_process(COMMAND ${GMEM_PKG_CONFIG} ${option_list} gmem
                  RESULT_VARIABLE status OUTPUT_VARIABLE gmem_flags ERROR_VARIABLE error
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pkg-config ${options} gmem failed:\n${error}")
  endif()
  message(STATUS "pkg-config ${options} gmem: ${gmem_flags}")
  separate_arguments(gmem_flags UNIX_COMMAND "${gmem_flags}")
  separate_arguments(flags UNIX_COMMAND "${flags} ${GMEM_WARNINGS}")
  run("compiling ${source}" ${compiler} ${flags} ${source} ${gmem_flags} -o ${program})
endfunction()

# use_installed_library(<program dir>): lets a program that was not built
# to find the library find it: on Windows gmem.dll beside the program, on
# Linux the installed library directory in LD_LIBRARY_PATH.
function(use_installed_library directory)
  if(GMEM_WINDOWS)
    file(COPY ${GMEM_PREFIX}/${GMEM_BINDIR}/gmem.dll DESTINATION ${directory})
  else()
    set(ENV{LD_LIBRARY_PATH} ${GMEM_PREFIX}/${GMEM_LIBDIR})
  endif()
endfunction()

# expect_output(<expected> <program> [<argument>...]): runs the program
# (a Windows one under Wine) and fails the test unless it exits with 0 and
# prints exactly <expected>.
function(expect_output expected program)
  if(program MATCHES "\\.exe$")
    set(program ${GMEM_EMULATOR} ${program})
  endif()
  list(JOIN program " " shown)
  execute_process(COMMAND ${program} ${ARGN} RESULT_VARIABLE status
                  OUTPUT_VARIABLE output ERROR_VARIABLE error)
  string(REPLACE "\r\n" "\n" output "${output}")
  if(NOT status EQUAL 0 OR NOT output STREQUAL expected)
    message(FATAL_ERROR "${shown} ${ARGN}: exit status ${status}, printed\n${output}"
                        "expected\n${expected}standard error:\n${error}")
  endif()
  message(STATUS "${shown} printed\n${output}")
endfunction()

# expect_output_together(<expected> <program> <role>...): runs the program
# once for each role, given as its one argument, all at the same time (a
# Windows one under Wine), and fails the test unless every one exits with
# 0 and together they print exactly <expected>. The programs must order
# their output between themselves.
function(expect_output_together expected program)
  if(program MATCHES "\\.exe$")
    set(program ${GMEM_EMULATOR} ${program})
  endif()
  # sh starts one in the background for each role, then waits for each.
  list(JOIN ARGN " " roles)
  set(script "pids=''; for role in ${roles}; do \"$@\" $role & pids=\"$pids $!\"; done; ")
  string(APPEND script "status=0; for pid in $pids; do wait $pid || status=$?; done; exit $status")
  execute_process(COMMAND sh -c "${script}" sh ${program} RESULT_VARIABLE status
                  OUTPUT_VARIABLE output ERROR_VARIABLE error)
  string(REPLACE "\r\n" "\n" output "${output}")
  list(JOIN program " " shown)
  if(NOT status EQUAL 0 OR NOT output STREQUAL expected)
    message(FATAL_ERROR "${shown} as ${roles} at once: exit status ${status}, printed\n${output}"
                        "expected\n${expected}standard error:\n${error}")
  endif()
  message(STATUS "${shown} as ${roles} at once printed\n${output}")
endfunction()

# run_with_block_refused(<program> [<argument>...]): Linux, runs the program
# with a directory at the block's name, where the library refuses the
# block; sets refused_status, refused_output and refused_error.
macro(run_with_block_refused)
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(name /dev/shm/Gmem-${uid})
  if(EXISTS ${name})
    message(FATAL_ERROR "${name} is there already: the block is not free")
  endif()
  file(MAKE_DIRECTORY ${name})
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE refused_status
                  OUTPUT_VARIABLE refused_output ERROR_VARIABLE refused_error)
  file(REMOVE_RECURSE ${name})
endmacro()

# expect_refused_block(<program> [<argument>...]): Linux, a program that
# loads the library with dlopen (itself, or its runtime for it): with the
# block refused, GetBlock returns NULL, and the program must say so and
# exit 1 (not crash).
function(expect_refused_block)
  run_with_block_refused(${ARGN})
  list(JOIN ARGN " " shown)
  if(NOT refused_status EQUAL 1 OR NOT refused_error MATCHES "the block could not be set up")
    message(FATAL_ERROR "${shown} with the block refused: exit status ${refused_status}, printed\n"
                        "${refused_output}standard error:\n${refused_error}")
  endif()
  message(STATUS "${shown} with the block refused: status 1\n${refused_error}")
endfunction()

# expect_ended_before_main(<program> [<argument>...]): Linux, a program
# linked with the library: with the block refused, the library ends it
# with status 127 and its report before the program prints anything.
function(expect_ended_before_main)
  run_with_block_refused(${ARGN})
  list(JOIN ARGN " " shown)
  if(NOT refused_status EQUAL 127 OR NOT refused_output STREQUAL ""
     OR NOT refused_error MATCHES "^Application Error\n")
    message(FATAL_ERROR "${shown} with the block refused: exit status ${refused_status}, printed\n"
                        "${refused_output}standard error:\n${refused_error}")
  endif()
  message(STATUS "${shown} with the block refused: status 127\n${refused_error}")
endfunction()
