# gmem built from its sources inside another project (subproject/), taken
# in as HOW says: the project builds and its own tests run against the
# block; its ctest holds those tests alone; gmem brings no install rules,
# no cpack configuration, and targets named gmem or gmem_* only, and with
# its default options nothing but libraries.
#   cmake -DSETTINGS=<settings.cmake> -DWORK_DIR=<dir> -DHOW=<add_subdirectory|fetchcontent>
#         [-DOPTIONS=<-DGMEM_...=ON,...>] -P subproject_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/package_test.cmake)

set(directory ${WORK_DIR})
set(build ${directory}/build)
file(REMOVE_RECURSE ${directory})
string(REPLACE "," ";" options "${OPTIONS}")
build_with_cmake(${CMAKE_CURRENT_LIST_DIR}/subproject ${build}
  -DGMEM_SOURCE_DIR=${GMEM_SOURCE_DIR} -DHOW=${HOW} ${options})

set(errors "")

execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${build} -N
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
string(REGEX MATCHALL "Test +#[0-9]+: [^\n]+" tests "${listing}")
list(TRANSFORM tests REPLACE "^Test +#[0-9]+: " "")
set(expected_tests user_app user_test_helper)
if(NOT status EQUAL 0 OR NOT tests STREQUAL expected_tests)
  string(APPEND errors "ctest -N lists ${tests}, expected ${expected_tests}:\n${listing}\n")
endif()

file(STRINGS ${build}/gmem_targets.txt targets)
foreach(line IN LISTS targets)
  string(REPLACE " " ";" line "${line}")
  list(GET line 0 target)
  list(GET line 1 type)
  if(NOT target MATCHES "^gmem(_.+)?$")
    string(APPEND errors "gmem defines the target ${target}, without gmem_ before its name\n")
  endif()
  if(NOT options AND NOT type MATCHES "_LIBRARY$")
    string(APPEND errors "with its default options gmem defines ${target}, a ${type}\n")
  endif()
endforeach()

if(EXISTS ${build}/CPackConfig.cmake)
  string(APPEND errors "${build}/CPackConfig.cmake: gmem configured cpack for the project\n")
endif()
set(installed ${directory}/installed)
run("installing the project" ${CMAKE_COMMAND} --install ${build} --prefix ${installed})
file(GLOB_RECURSE installed_files LIST_DIRECTORIES false RELATIVE ${installed} ${installed}/*)
if(installed_files)
  string(APPEND errors "cmake --install of the project installs gmem's ${installed_files}\n")
endif()

if(errors)
  message(FATAL_ERROR "${errors}")
endif()
run("the project's tests" ${CMAKE_CTEST_COMMAND} --test-dir ${build} --output-on-failure)
message(STATUS "${HOW}: the project's tests alone, gmem's targets: ${targets}")
