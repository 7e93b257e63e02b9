# The Windows build's wheel, as pip would take it apart (no Windows Python
# runs here): its name and WHEEL tag are of this build's platform (win32
# or win_amd64), not purelib, and it carries gmem/gmem.dll, a DLL for that machine
# exporting GetBlock, beside the module and the MIT licence.
#   cmake -DSETTINGS=<settings.cmake> -DWHEEL_DIR=<dir> -DPLATFORM=<tag>
#         -DMACHINE=<objdump's file format> -P windows_wheel.cmake
include(${SETTINGS})
include(${GMEM_SOURCE_DIR}/tests/consumers/package_test.cmake)

set(name gmem_shared_block-${GMEM_VERSION}-py3-none-${PLATFORM}.whl)
file(GLOB wheels RELATIVE ${WHEEL_DIR} ${WHEEL_DIR}/*.whl)
if(NOT wheels STREQUAL name)
  message(FATAL_ERROR "${WHEEL_DIR}: expected ${name} alone, found: ${wheels}")
endif()
set(unpacked ${GMEM_WORK_DIR}/windows-wheel)
file(REMOVE_RECURSE ${unpacked})
file(MAKE_DIRECTORY ${unpacked})
run("unpacking ${name}" ${CMAKE_COMMAND} -E tar xf ${WHEEL_DIR}/${name} WORKING_DIRECTORY ${unpacked})

set(errors "")
set(dist_info ${unpacked}/gmem_shared_block-${GMEM_VERSION}.dist-info)
foreach(file IN ITEMS gmem/__init__.py gmem/py.typed gmem/gmem.dll
                      gmem_shared_block-${GMEM_VERSION}.dist-info/LICENSE)
  if(NOT EXISTS ${unpacked}/${file})
    string(APPEND errors "the wheel has no ${file}\n")
  endif()
endforeach()
file(STRINGS ${dist_info}/WHEEL tags REGEX "^Tag: ")
if(NOT tags STREQUAL "Tag: py3-none-${PLATFORM}")
  string(APPEND errors "its WHEEL tags: ${tags}\n")
endif()
# It holds a binary: not pure Python, whatever its tags say.
file(STRINGS ${dist_info}/WHEEL purelib REGEX "^Root-Is-Purelib: ")
if(NOT purelib STREQUAL "Root-Is-Purelib: false")
  string(APPEND errors "its WHEEL says ${purelib}\n")
endif()
file(STRINGS ${dist_info}/METADATA licence REGEX "^Classifier: License :: ")
if(NOT licence STREQUAL "Classifier: License :: OSI Approved :: MIT License")
  string(APPEND errors "its licence classifier: ${licence}\n")
endif()
if(EXISTS ${unpacked}/gmem/gmem.dll)
  execute_process(COMMAND ${GMEM_OBJDUMP} -p ${unpacked}/gmem/gmem.dll
                  OUTPUT_VARIABLE dump ERROR_VARIABLE dump)
  if(NOT dump MATCHES "file format ${MACHINE}\n")
    string(APPEND errors "gmem/gmem.dll is not ${MACHINE}:\n${dump}\n")
  elseif(NOT dump MATCHES "\\[ *0\\] +GetBlock\n")
    string(APPEND errors "gmem/gmem.dll exports no GetBlock:\n${dump}\n")
  endif()
endif()
if(errors)
  message(FATAL_ERROR "${name}:\n${errors}")
endif()
message(STATUS "${name} carries gmem.dll for ${MACHINE}")
