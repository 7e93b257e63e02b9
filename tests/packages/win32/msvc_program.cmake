# Builds msvc_app.c as MSVC users would build a program against the
# unpacked zip, in both of their ways: by hand, compiled for the MSVC ABI
# by clang and linked by lld-link with the zip's gmem.lib (command/), and
# as a CMake project that finds the zip's package with clang and lld-link
# for its toolchain (cmake/, msvc_project/ with clang_msvc_toolchain.cmake).
# gmem.dll is copied beside each. MSVC's own libraries are not at hand, so
# the program uses no C run-time, and kernel32.lib for the three calls it
# makes is made here with llvm-dlltool. Then checks what each program
# imports: GetBlock from gmem.dll and those three calls.
#   cmake -DCLANG=... -DLLD_LINK=... -DDLLTOOL=... -DREADOBJ=...
#         -DTARGET=<i686|x86_64>-pc-windows-msvc -DMACHINE=<i386|i386:x86-64>
#         -DSOURCE=msvc_app.c -DPACKAGE=<the unpacked zip's folder> -DOUT_DIR=<dir>
#         -DGENERATOR=<CMake generator> -DMAKE_PROGRAM=<its build tool>
#         -P msvc_program.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../consumers/run_step.cmake)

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
set(kernel32 ${OUT_DIR}/kernel32.lib)
file(WRITE ${OUT_DIR}/kernel32.def "${def}")
run("making kernel32.lib" ${DLLTOOL} -m ${MACHINE} ${kill_at} -d ${OUT_DIR}/kernel32.def -l ${kernel32})

# By hand.
set(by_hand ${OUT_DIR}/command)
file(MAKE_DIRECTORY ${by_hand})
run("compiling ${SOURCE}" ${CLANG} --target=${TARGET} -ffreestanding -nostdinc -O2
    -Wall -Wextra -Werror -I${PACKAGE}/include -c ${SOURCE} -o ${by_hand}/msvc_app.obj)
run("linking msvc_app.exe" ${LLD_LINK} /nologo /nodefaultlib /entry:start /subsystem:console
    /out:${by_hand}/msvc_app.exe ${by_hand}/msvc_app.obj ${PACKAGE}/lib/gmem.lib ${kernel32})
file(COPY ${PACKAGE}/bin/gmem.dll DESTINATION ${by_hand})

# As a CMake project.
set(project_build ${OUT_DIR}/cmake)
run("configuring msvc_project" ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/msvc_project
    -B ${project_build} -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_LIST_DIR}/clang_msvc_toolchain.cmake
    -DCMAKE_C_COMPILER=${CLANG} -DCMAKE_C_COMPILER_TARGET=${TARGET}
    -DCMAKE_FIND_ROOT_PATH=${PACKAGE} -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_C_FLAGS=-Wall -Wextra -Werror"
    -DMSVC_APP_SOURCE=${SOURCE} -DKERNEL32_LIBRARY=${kernel32})
run("building msvc_project" ${CMAKE_COMMAND} --build ${project_build})

set(expected gmem.dll GetBlock kernel32.dll ExitProcess GetStdHandle WriteFile)
foreach(program IN ITEMS ${by_hand}/msvc_app.exe ${project_build}/msvc_app.exe)
  execute_process(COMMAND ${READOBJ} --coff-imports ${program} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  string(REGEX MATCHALL "Name: [^\n]+|Symbol: [^ \n]+" imports "${dump}")
  list(TRANSFORM imports REPLACE "^(Name|Symbol): " "")
  if(NOT status EQUAL 0 OR NOT imports STREQUAL expected)
    message(FATAL_ERROR "${program} imports ${imports}, expected ${expected}:\n${dump}")
  endif()
  message(STATUS "${program}: imports GetBlock from gmem.dll through gmem.lib")
endforeach()
