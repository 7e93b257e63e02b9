# Installs the build into PREFIX and runs the installed gmem from there:
# with the installed library it dumps the block, without it it fails, so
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

execute_process(COMMAND ${tool} dump WORKING_DIRECTORY ${PREFIX}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCHALL "\n" newlines "${out}")
list(LENGTH newlines rows)
if(NOT status EQUAL 0 OR NOT rows EQUAL 63 OR NOT out MATCHES "^00000000: 0000 ")
  message(FATAL_ERROR "installed gmem dump: status ${status}, ${rows} rows\n${out}${err}")
endif()

file(REMOVE ${library})
execute_process(COMMAND ${tool} dump WORKING_DIRECTORY ${PREFIX}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 1 OR NOT err MATCHES "cannot load libgmem.so.1")
  message(FATAL_ERROR "without its library, installed gmem dump: status ${status}\n${out}${err}")
endif()
file(REMOVE_RECURSE ${PREFIX})
