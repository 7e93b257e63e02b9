# The shipped gmem links nothing of the test support: its symbol table
# (before stripping) names no symbol of gmem::support, nor any of the
# harness's programs and pipes. The tool's own symbols must be there, so a
# table nm could not read fails too.
#   cmake -DNM=... -DTOOL=... -P check_no_test_support.cmake
execute_process(COMMAND ${NM} -C ${TOOL} OUTPUT_VARIABLE symbols ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} ${TOOL} failed (${status}): ${errors}")
endif()
if(NOT symbols MATCHES "gmem::tool::ParseCommandLine")
  message(FATAL_ERROR "no gmem::tool symbol in the table of ${TOOL}: not the tool, or stripped")
endif()
string(REGEX MATCHALL "[^\n]*(gmem::support::|ChildProcess|RunProgram|SiblingProgram|ProgramDirectory|test_helper)[^\n]*"
       found "${symbols}")
if(found)
  list(JOIN found "\n" lines)
  message(FATAL_ERROR "${TOOL} links test support:\n${lines}")
endif()
