# Puts a copy of a debug file where a debug file of that build is looked
# for by its build ID: <directory>/.build-id/<first two hex digits>/<the
# rest>.debug, in a directory that holds that one file only.
#   cmake -DREADELF=<readelf> -DDEBUG_FILE=<file.debug> -DDIRECTORY=<dir>
#         -P build_id_debug_file.cmake
execute_process(COMMAND ${READELF} -n ${DEBUG_FILE}
                OUTPUT_VARIABLE notes ERROR_VARIABLE notes RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "readelf -n ${DEBUG_FILE} failed:\n${notes}")
endif()
if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
  message(FATAL_ERROR "${DEBUG_FILE} has no build ID (link with --build-id)")
endif()
file(REMOVE_RECURSE ${DIRECTORY})
file(MAKE_DIRECTORY ${DIRECTORY}/.build-id/${CMAKE_MATCH_1})
file(COPY_FILE ${DEBUG_FILE} ${DIRECTORY}/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug)
