# Installs the build into PREFIX and runs the installed gmem from there:
# with the installed library it holds the block, without it it cannot, so
# it found that library and not the build tree's.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DBINDIR=bin -DLIBDIR=lib -P check_installed_tool.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "install into ${PREFIX} failed: ${status}")
endif()

set(tool ${PREFIX}/${BINDIR}/gmem)
set(library ${PREFIX}/${LIBDIR}/libgmem.so.1)
foreach(file ${tool} ${library})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is not installed")
  endif()
endforeach()

# With no block, dump says so; it needs no library to look.
execute_process(COMMAND ${tool} dump WORKING_DIRECTORY ${PREFIX}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 1 OR NOT err MATCHES "^gmem: no block")
  message(FATAL_ERROR "installed gmem dump with no block: status ${status}\n${out}${err}")
endif()

# gmem hold loads the installed library; dump then shows its block. The
# shell runs hold in the background and ends it with Ctrl-C's signal.
set(script [=[
"$1" hold > hold.out &
hold=$!
until grep -q holding hold.out || ! kill -0 $hold 2>/dev/null; do sleep 0.05; done
"$1" dump
dump=$?
kill -INT $hold
wait $hold
echo "dump $dump, hold $?"
]=])
execute_process(COMMAND sh -c "${script}" sh ${tool} WORKING_DIRECTORY ${PREFIX}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCHALL "\n" newlines "${out}")
list(LENGTH newlines rows)
if(NOT status EQUAL 0 OR NOT rows EQUAL 64 OR NOT out MATCHES "^00000000: 0000 " OR NOT out MATCHES "dump 0, hold 0\n$")
  message(FATAL_ERROR "installed gmem hold and dump: status ${status}, ${rows} lines\n${out}${err}")
endif()

file(REMOVE ${library})
execute_process(COMMAND ${tool} hold WORKING_DIRECTORY ${PREFIX}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 1 OR NOT err MATCHES "cannot load libgmem.so.1")
  message(FATAL_ERROR "without its library, installed gmem hold: status ${status}\n${out}${err}")
endif()
file(REMOVE_RECURSE ${PREFIX})
