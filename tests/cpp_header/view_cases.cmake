# Which types gmem::view<T>() of the installed gmem.hpp takes: view_cases.cpp
# compiled alone, once per case, with this build's C++ compiler.
#   cmake -DSETTINGS=<settings.cmake> -DSOURCE_DIR=<tests/cpp_header> -P view_cases.cmake
include(${SETTINGS})
include(${GMEM_SOURCE_DIR}/tests/consumers/package_test.cmake)

# CASE and what compiling it gives: "ok", or a text of the failure.
set(cases
  "1|ok" "2|ok" "3|ok" "4|ok"
  "5|T is larger than the block"
  "6|T must be trivially copyable"
  "7|T must be trivially copyable"
  "8|T needs more alignment than the block's address has")
separate_arguments(flags UNIX_COMMAND "${GMEM_CXX_FLAGS} ${GMEM_WARNINGS}")
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 case)
  list(GET entry 1 expected)
  execute_process(COMMAND ${GMEM_CXX_COMPILER} -std=c++20 ${flags} -fsyntax-only
                          -I${GMEM_PREFIX}/${GMEM_INCLUDEDIR} -DCASE=${case}
                          ${SOURCE_DIR}/view_cases.cpp
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expected STREQUAL "ok")
    set(good FALSE)
    if(status EQUAL 0)
      set(good TRUE)
    endif()
  else()
    string(FIND "${output}" "${expected}" at)
    set(good FALSE)
    if(NOT status EQUAL 0 AND NOT at EQUAL -1)
      set(good TRUE)
    endif()
  endif()
  if(NOT good)
    string(APPEND errors "view_cases.cpp, CASE ${case}: expected ${expected}, "
                         "the compiler said (status ${status}):\n${output}\n")
  endif()
endforeach()
if(errors)
  message(FATAL_ERROR "${errors}")
endif()
list(LENGTH cases count)
message(STATUS "view_cases.cpp: the ${count} cases as expected")
