# Checks the installed binaries as shipped: no debug sections of their own,
# a .gnu_debuglink naming the debug file beside them, and that file holding
# the debug info. On Linux gdb must find the library's source lines
# through it, for a function the library does not export.
#   cmake -DSETTINGS=<settings.cmake> -P check_debug_info.cmake
include(${SETTINGS})

if(GMEM_WINDOWS)
  set(binaries ${GMEM_BINDIR}/gmem.dll)
  if(GMEM_BUILD_TOOL)
    list(APPEND binaries ${GMEM_BINDIR}/gmem.exe)
  endif()
else()
  set(binaries ${GMEM_LIBDIR}/libgmem.so.${GMEM_VERSION})
  if(GMEM_BUILD_TOOL)
    list(APPEND binaries ${GMEM_BINDIR}/gmem)
  endif()
endif()

function(section_names file out)
  execute_process(COMMAND ${GMEM_OBJDUMP} -h ${file}
                  OUTPUT_VARIABLE dump RESULT_VARIABLE failed ERROR_VARIABLE dump)
  if(failed)
    message(FATAL_ERROR "objdump -h ${file} failed:\n${dump}")
  endif()
  string(REGEX MATCHALL "\n +[0-9]+ ([^ ]+)" names "${dump}")
  list(TRANSFORM names REPLACE "\n +[0-9]+ " "")
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

set(errors "")
foreach(binary IN LISTS binaries)
  set(file ${GMEM_PREFIX}/${binary})
  section_names(${file} sections)
  list(FILTER sections INCLUDE REGEX "^\\.(debug_|zdebug_|gnu_debuglink$)")
  if(NOT sections STREQUAL ".gnu_debuglink")
    string(APPEND errors "${binary}: expected no debug sections and a .gnu_debuglink, found: ${sections}\n")
  endif()
  if(NOT EXISTS ${file}.debug)
    string(APPEND errors "${binary}.debug is missing\n")
    continue()
  endif()
  section_names(${file}.debug debug_sections)
  if(NOT ".debug_info" IN_LIST debug_sections)
    string(APPEND errors "${binary}.debug has no .debug_info: ${debug_sections}\n")
  endif()
endforeach()

if(NOT GMEM_WINDOWS)
  set(library ${GMEM_PREFIX}/${GMEM_LIBDIR}/libgmem.so.${GMEM_VERSION})
  execute_process(COMMAND ${GMEM_GDB} -batch -nx -ex "info line gmem::OpenBlock" ${library}
                  OUTPUT_VARIABLE answer ERROR_VARIABLE answer)
  if(NOT answer MATCHES "Line [0-9]+ of \"[^\"]*shared_block\\.cpp\"")
    string(APPEND errors "gdb found no source line of gmem::OpenBlock through the debug file:\n${answer}\n")
  endif()
endif()

if(errors)
  message(FATAL_ERROR "${GMEM_PREFIX}:\n${errors}")
endif()
message(STATUS "${GMEM_PREFIX}: ${binaries} stripped, each with its debug file")
