# gmem built from its sources inside another project (subproject/), taken
# in as HOW says: the project builds and its own tests run against the
# block; its ctest holds those tests alone; gmem brings no install rules,
# no cpack configuration, and targets named gmem or gmem_* only, and with
# its default options nothing but libraries. gmem's library lands in the
# project's output directory. With LINKER (Linux), the project links with
# that linker (-fuse-ld), and the library must show it was linked by it.
#   cmake -DSETTINGS=<settings.cmake> -DWORK_DIR=<dir> -DHOW=<add_subdirectory|fetchcontent>
#         [-DOPTIONS=<-DGMEM_...=ON,...>] [-DLINKER=<bfd|gold|lld|mold>] -P subproject_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/package_test.cmake)

set(directory ${WORK_DIR})
set(build ${directory}/build)
file(REMOVE_RECURSE ${directory})
string(REPLACE "," ";" options "${OPTIONS}")
if(LINKER)
  list(APPEND options "-DCMAKE_EXE_LINKER_FLAGS=${GMEM_EXE_LINKER_FLAGS} -fuse-ld=${LINKER}"
       -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=${LINKER})
endif()
build_with_cmake(${CMAKE_CURRENT_LIST_DIR}/subproject ${build}
  -DGMEM_SOURCE_DIR=${GMEM_SOURCE_DIR} -DHOW=${HOW} ${options})

set(errors "")

# The library where the project puts its own, or with no such directory
# in gmem's tree. The tool, when built, finds the library it loads through
# its run path, on Linux.
file(READ ${build}/gmem_library.txt library)
get_filename_component(library_dir ${library} DIRECTORY)
if("-DOUTPUT_DIRECTORY=OFF" IN_LIST options)
  if(NOT library_dir MATCHES "/shared_block$")
    string(APPEND errors "gmem's library is in ${library_dir}, not its own shared_block/\n")
  endif()
elseif(NOT library_dir STREQUAL "${build}/user-bin")
  string(APPEND errors "gmem's library is in ${library_dir}, not the project's ${build}/user-bin\n")
endif()
if(EXISTS ${build}/gmem_tool.txt AND NOT GMEM_WINDOWS)
  file(READ ${build}/gmem_tool.txt tool)
  get_filename_component(tool_dir ${tool} DIRECTORY)
  find_program(readelf readelf REQUIRED)
  execute_process(COMMAND ${readelf} -d ${tool} OUTPUT_VARIABLE dynamic)
  string(REGEX MATCH "Library r(un)?path: \\[([^]\n]*)\\]" found "${dynamic}")
  string(REPLACE ":" ";" run_path "${CMAKE_MATCH_2}")
  list(TRANSFORM run_path REPLACE "^\\$ORIGIN" "${tool_dir}")
  if(NOT library_dir IN_LIST run_path)
    string(APPEND errors "the tool's run path, ${CMAKE_MATCH_2}, leads not to ${library_dir}\n")
  endif()
endif()

# What each linker leaves in the file: gold a note of its own, lld and mold
# their names in .comment; bfd neither.
if(LINKER)
  find_program(readelf readelf REQUIRED)
  execute_process(COMMAND ${readelf} -W -S -p .comment ${library} OUTPUT_VARIABLE sections
                  RESULT_VARIABLE status)
  set(gold_note [[\.note\.gnu\.gold-version]])
  set(marker_gold ${gold_note})
  set(marker_lld "Linker: [^\n]*LLD")
  set(marker_mold "mold ")
  set(linked_by "")
  foreach(known gold lld mold)
    if(sections MATCHES "${marker_${known}}")
      list(APPEND linked_by ${known})
    endif()
  endforeach()
  if(NOT linked_by)
    set(linked_by bfd)
  endif()
  if(NOT status EQUAL 0 OR NOT linked_by STREQUAL LINKER)
    string(APPEND errors "${library} was linked by ${linked_by}, not ${LINKER}:\n${sections}\n")
  endif()
endif()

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
