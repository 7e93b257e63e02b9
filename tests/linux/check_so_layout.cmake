# Checks that libgmem.so's writable segments are all in the file: no
# zero-filled tail (.bss) for the loader to clear at each load, which would
# be a write into a page of the file before anything read it, and a wait on
# that page's lock for every load made at the same moment
# (shared_block/linux/zeros_in_file.ld).
# cmake -DREADELF=... -DLIBRARY=... -P check_so_layout.cmake
execute_process(COMMAND ${READELF} -lW ${LIBRARY} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "readelf failed on ${LIBRARY}")
endif()
# "LOAD <offset> <vaddr> <paddr> <filesz> <memsz> <flags> <align>"
string(REGEX MATCHALL "LOAD +0x[0-9a-f]+ 0x[0-9a-f]+ 0x[0-9a-f]+ 0x[0-9a-f]+ 0x[0-9a-f]+ [RWE ]+" loads "${headers}")
set(writable 0)
foreach(load IN LISTS loads)
  if(NOT load MATCHES "W")
    continue()
  endif()
  math(EXPR writable "${writable} + 1")
  string(REGEX MATCH "(0x[0-9a-f]+) (0x[0-9a-f]+) [RWE ]+$" sizes "${load}")
  if(NOT CMAKE_MATCH_1 STREQUAL CMAKE_MATCH_2)
    message(FATAL_ERROR "${LIBRARY}: a writable segment has ${CMAKE_MATCH_1} bytes in the file "
                        "and ${CMAKE_MATCH_2} in memory, a zero-filled tail for each load to clear:\n${load}")
  endif()
endforeach()
if(writable EQUAL 0)
  message(FATAL_ERROR "${LIBRARY}: no writable segment found in:\n${headers}")
endif()
message(STATUS "${LIBRARY}: ${writable} writable segment(s), each wholly in the file")
