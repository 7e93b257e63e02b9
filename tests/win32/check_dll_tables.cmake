# Checks gmem.dll's export and import tables with objdump:
#   exactly one export, GetBlock, undecorated, ordinal 1 with base 1;
#   imports from KERNEL32 and msvcrt only: no MinGW run-time DLL beside it,
#   and no USER32, which would make every process that loads it a GUI
#   process (the failure report looks USER32 up when it needs it);
# and, with nm on the unstripped build, that no C++ run-time was linked in
# statically (its exception support keeps TLS slots and handles).
# cmake -DOBJDUMP=... -DNM=... -DDLL=... -P check_dll_tables.cmake
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()

set(errors "")
if(NOT dump MATCHES "Ordinal Base[ \t]+1\n")
  string(APPEND errors "the export table's base is not 1\n")
endif()
string(REGEX MATCHALL "\\[ *[0-9]+\\] \\+base\\[ *[0-9]+\\]" exports "${dump}")
list(LENGTH exports export_count)
if(NOT export_count EQUAL 1 OR NOT exports MATCHES "\\+base\\[ *1\\]")
  string(APPEND errors "expected one export at ordinal 1, found: ${exports}\n")
endif()
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n[^\n]*\n[^\n]*" names "${dump}")
if(NOT names MATCHES "\\[ *0\\] GetBlock\n" AND NOT names MATCHES "\\[ *0\\] GetBlock$")
  string(APPEND errors "the one export is not named GetBlock: ${names}\n")
endif()
if(names MATCHES "\\[ *1\\]")
  string(APPEND errors "more than one exported name: ${names}\n")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
foreach(import IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${import}")
  string(TOLOWER "${dll}" dll)
  if(NOT dll MATCHES "^(kernel32\\.dll|msvcrt\\.dll|api-ms-win-.*)$")
    string(APPEND errors "imports ${dll}\n")
  endif()
endforeach()
if(NOT imports)
  string(APPEND errors "no import table found\n")
endif()

execute_process(COMMAND ${NM} ${DLL} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "nm failed on ${DLL}")
endif()
# Defined symbols of libstdc++, libsupc++, the unwinder, emutls and winpthreads.
string(REGEX MATCHALL
  "[0-9a-f]+ [TtDdBbRr] _*(__cxa_[a-z_]+|__gxx_personality[a-z0-9_]*|_Unwind_[A-Za-z]+|__emutls_[a-z_]+|pthread_[a-z_]+|_ZNSt[A-Za-z0-9_]+|_ZSt[A-Za-z0-9_]+|_Znw[a-z]+|_ZdlPv[a-z]*)"
  runtime_symbols "${symbols}")
if(runtime_symbols)
  list(JOIN runtime_symbols "\n  " listed)
  string(APPEND errors "carries the C++ run-time:\n  ${listed}\n")
endif()

if(errors)
  message(FATAL_ERROR "${DLL}:\n${errors}")
endif()
message(STATUS "${DLL}: one export GetBlock @1 (base 1); imports: ${imports}")
