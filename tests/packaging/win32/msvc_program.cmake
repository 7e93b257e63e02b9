# Builds msvc_app.c as an MSVC user would build a program against the
# unpacked zip: compiled for the MSVC ABI by clang, linked by lld-link
# with the zip's gmem.lib, gmem.dll copied beside it. MSVC's own libraries
# are not at hand, so the program uses no C run-time, and kernel32.lib
# for the three calls it makes is made here with llvm-dlltool. Then checks
# what the program imports: GetBlock from gmem.dll and those three calls.
#   cmake -DCLANG=... -DLLD_LINK=... -DDLLTOOL=... -DREADOBJ=...
#         -DTARGET=<i686|x86_64>-pc-windows-msvc -DMACHINE=<i386|i386:x86-64>
#         -DSOURCE=msvc_app.c -DUNPACKED=<unpacked zips> -DOUT_DIR=<dir>
#         -P msvc_program.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../package/run_step.cmake)

file(REMOVE_RECURSE ${OUT_DIR})
file(MAKE_DIRECTORY ${OUT_DIR})

# KERNEL32's calls with the bytes of their arguments: a 32-bit stdcall
# name carries them (_GetStdHandle@4), the DLL's export does not (-k).
set(calls "GetStdHandle 4" "WriteFile 20" "ExitProcess 4")
set(def "LIBRARY kernel32.dll\nEXPORTS\n")
set(kill_at "")
foreach(call IN LISTS calls)
  string(REPLACE " " ";" call "${call}")
  list(GET call 0 name)
  list(GET call 1 bytes)
  if(MACHINE STREQUAL "i386")
    string(APPEND def "    ${name}@${bytes}\n")
    set(kill_at -k)
  else()
    string(APPEND def "    ${name}\n")
  endif()
endforeach()
file(WRITE ${OUT_DIR}/kernel32.def "${def}")
run("making kernel32.lib" ${DLLTOOL} -m ${MACHINE} ${kill_at}
    -d ${OUT_DIR}/kernel32.def -l ${OUT_DIR}/kernel32.lib)

run("compiling ${SOURCE}" ${CLANG} --target=${TARGET} -ffreestanding -nostdinc -O2
    -Wall -Wextra -Werror -I${UNPACKED}/include -c ${SOURCE} -o ${OUT_DIR}/msvc_app.obj)
set(program ${OUT_DIR}/msvc_app.exe)
run("linking msvc_app.exe" ${LLD_LINK} /nologo /nodefaultlib /entry:start /subsystem:console
    /out:${program} ${OUT_DIR}/msvc_app.obj ${UNPACKED}/lib/gmem.lib ${OUT_DIR}/kernel32.lib)
file(COPY ${UNPACKED}/bin/gmem.dll DESTINATION ${OUT_DIR})

execute_process(COMMAND ${READOBJ} --coff-imports ${program} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
string(REGEX MATCHALL "Name: [^\n]+|Symbol: [^ \n]+" imports "${dump}")
list(TRANSFORM imports REPLACE "^(Name|Symbol): " "")
set(expected gmem.dll GetBlock kernel32.dll ExitProcess GetStdHandle WriteFile)
if(NOT status EQUAL 0 OR NOT imports STREQUAL expected)
  message(FATAL_ERROR "msvc_app.exe imports ${imports}, expected ${expected}:\n${dump}")
endif()
message(STATUS "${program}: imports GetBlock from gmem.dll through gmem.lib")
