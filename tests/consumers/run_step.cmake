# run(<what> <command> [<argument>...]): fails the calling test script, with
# the command's output, unless the command succeeds.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${what} failed (${status}):\n${command}\n${output}")
  endif()
endfunction()
