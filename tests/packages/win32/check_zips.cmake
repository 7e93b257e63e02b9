# Checks the Windows zips that cpack made: each holds one folder,
# gmem-<version>-<arch>/, and in it exactly the expected files, each entry
# listed once; gmem-<version>-<arch>.zip and its -debug.zip are unpacked
# into one directory, where the debug files land beside their binaries.
#   cmake -DZIP_DIR=<dir> -DVERSION=<x.y.z> -DARCH=<win32|win64> -DCONFIG=<relwithdebinfo>
#         -DUNPACKED=<dir> -DTOOL=<ON|OFF> -P check_zips.cmake
# The files are then in <UNPACKED>/gmem-<version>-<arch>/.
set(folder gmem-${VERSION}-${ARCH})
set(main ${ZIP_DIR}/${folder}.zip)
set(debug ${ZIP_DIR}/${folder}-debug.zip)

set(package lib/cmake/gmem)
set(main_files
  LICENSE.txt README.txt bin/gmem.dll include/gmem.h include/gmem.hpp
  lib/gmem.def lib/gmem.lib lib/libgmem.dll.a lib/pkgconfig/gmem.pc
  ${package}/gmemConfig.cmake ${package}/gmemConfigVersion.cmake
  ${package}/gmemTargets.cmake ${package}/gmemTargets-${CONFIG}.cmake)
set(debug_files bin/gmem.dll.debug)
if(TOOL)
  list(APPEND main_files bin/gmem.exe)
  list(APPEND debug_files bin/gmem.exe.debug)
endif()

set(errors "")
foreach(zip IN ITEMS main debug)
  if(NOT EXISTS ${${zip}})
    string(APPEND errors "${${zip}} was not made\n")
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${${zip}}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE listing)
  if(NOT status EQUAL 0)
    string(APPEND errors "cannot list ${${zip}}:\n${listing}\n")
    continue()
  endif()
  string(REGEX REPLACE "\n$" "" listing "${listing}")
  string(REPLACE "\n" ";" entries "${listing}")
  set(once ${entries})
  list(REMOVE_DUPLICATES once)
  if(NOT once STREQUAL entries)
    string(APPEND errors "${${zip}} lists some entries more than once:\n${listing}\n")
  endif()
  set(outside ${entries})
  list(FILTER outside EXCLUDE REGEX "^${folder}/")
  if(outside)
    string(APPEND errors "${${zip}} holds ${outside} outside ${folder}/\n")
  endif()
  list(FILTER entries EXCLUDE REGEX "/$")  # the directories
  list(TRANSFORM entries REPLACE "^${folder}/" "")
  list(SORT entries)
  set(expected ${${zip}_files})
  list(SORT expected)
  if(NOT entries STREQUAL expected)
    list(JOIN entries "\n  " found)
    list(JOIN expected "\n  " wanted)
    string(APPEND errors "${${zip}} holds in ${folder}/:\n  ${found}\nexpected:\n  ${wanted}\n")
  endif()
endforeach()
if(errors)
  message(FATAL_ERROR "${errors}")
endif()

file(REMOVE_RECURSE ${UNPACKED})
file(MAKE_DIRECTORY ${UNPACKED})
foreach(zip IN ITEMS ${main} ${debug})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${UNPACKED}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${zip}")
  endif()
endforeach()
foreach(file IN LISTS main_files debug_files)
  if(NOT EXISTS ${UNPACKED}/${folder}/${file})
    message(FATAL_ERROR "${file} is listed in the zip but not unpacked into ${UNPACKED}/${folder}")
  endif()
endforeach()

# README.txt says what ships: each file of the zip (the CMake package by
# its directory), and each of the tool's commands.
file(READ ${UNPACKED}/${folder}/README.txt readme)
set(named ${main_files})
list(FILTER named EXCLUDE REGEX "^${package}/")
list(APPEND named ${package}/)
set(commands "")
if(TOOL)
  set(commands dump watch status hold write fill help)
endif()
foreach(file IN LISTS named)
  string(REPLACE "/" "\\" shown "${file}")
  string(FIND "${readme}" "${shown}" at)
  if(at EQUAL -1)
    string(APPEND errors "README.txt does not name ${shown}\n")
  endif()
endforeach()
string(REGEX MATCH "bin\\\\gmem\\.exe[^\n]*\n[^\n]*" tool_line "${readme}")
foreach(command IN LISTS commands)
  if(NOT tool_line MATCHES "[ ,]${command}[ ,;]")
    string(APPEND errors "README.txt's line on gmem.exe does not name ${command}: ${tool_line}\n")
  endif()
endforeach()
if(errors)
  message(FATAL_ERROR "${errors}")
endif()
message(STATUS "${main} and ${debug}: the expected files, unpacked into ${UNPACKED}/${folder}, named in README.txt")
