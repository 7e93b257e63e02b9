# Checks libgmem.so's dynamic symbol table and soname:
#   GetBlock is the only symbol it defines for others; its soname is
#   libgmem.so.<major>.
# cmake -DNM=... -DREADELF=... -DLIBRARY=... -DSONAME=... -P check_so_exports.cmake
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
message(STATUS "${LIBRARY}: exports GetBlock alone; soname ${SONAME}")
