# Checks libgmem.so's dynamic symbol table and soname:
#   GetBlock is the only symbol it defines for others; its soname is
#   libgmem.so.<major>;
# and with -DLEAN=ON (builds without sanitizers, whose run-times come
# along) that it needs nothing but libc: no C++ run-time, which a C
# program would otherwise load and start for it, and nothing of the
# dynamic loader's own (on older systems, nothing of libdl either).
# cmake -DNM=... -DREADELF=... -DLIBRARY=... -DSONAME=... [-DLEAN=ON] -P check_so_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(STRIP "${symbols}" symbols)
string(REGEX REPLACE "\n" ";" symbols "${symbols}")
set(names "")
foreach(line IN LISTS symbols)
  # "<address> <type> <name>"; absolute symbols such as version nodes
  # (type A) are not code or data.
  if(line MATCHES "^[0-9a-f]+ ([A-Za-z]) ([^ ]+)$" AND NOT CMAKE_MATCH_1 STREQUAL "A")
    list(APPEND names "${CMAKE_MATCH_2}")
  endif()
endforeach()
if(NOT names STREQUAL "GetBlock")
  message(FATAL_ERROR "${LIBRARY} defines for others: ${names} (expected GetBlock alone)")
endif()

execute_process(COMMAND ${READELF} -d ${LIBRARY} OUTPUT_VARIABLE dynamic)
if(NOT dynamic MATCHES "Library soname: \\[${SONAME}\\]")
  message(FATAL_ERROR "${LIBRARY} has not the soname ${SONAME}")
endif()

if(LEAN)
  string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[([^]]+)\\]" needed_entries "${dynamic}")
  set(errors "")
  set(needed_names "")
  foreach(entry IN LISTS needed_entries)
    string(REGEX REPLACE ".*\\[([^]]+)\\]" "\\1" needed "${entry}")
    list(APPEND needed_names ${needed})
    if(NOT needed MATCHES "^libc\\.so(\\.[0-9]+)?$")
      string(APPEND errors "needs ${needed}\n")
    endif()
  endforeach()
  if(NOT needed_entries)
    string(APPEND errors "no NEEDED entries found\n")
  endif()
  execute_process(COMMAND ${NM} -D --undefined-only ${LIBRARY} OUTPUT_VARIABLE undefined)
  string(REGEX MATCHALL "[^ \n]+@(GLIBCXX|CXXABI|GCC)_[0-9.]+" runtime_symbols "${undefined}")
  if(runtime_symbols)
    string(APPEND errors "uses the C++ run-time's ${runtime_symbols}\n")
  endif()
  if(errors)
    message(FATAL_ERROR "${LIBRARY}:\n${errors}")
  endif()
  message(STATUS "${LIBRARY}: exports GetBlock alone; soname ${SONAME}; needs ${needed_names}")
else()
  message(STATUS "${LIBRARY}: exports GetBlock alone; soname ${SONAME}")
endif()
