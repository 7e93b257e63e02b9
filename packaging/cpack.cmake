# cpack's configuration: the Windows ZIP archives, made of the install
# components Runtime and Development, and the debug files (Debug) apart.
set(CPACK_PACKAGE_NAME gmem)
set(CPACK_PACKAGE_VENDOR "${GMEM_VENDOR}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${GMEM_LICENSE_FILE})
# (cpack -D CPACK_OUTPUT_FILE_PREFIX=DIR puts them elsewhere.)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_ALL Runtime Development Debug)

# gmem-1.0.0-win32.zip with everything but the debug files, which are in
# gmem-1.0.0-win32-debug.zip. Both hold the folder gmem-1.0.0-win32/
# (bin/, include/, lib/), so unpacking both in one place puts each debug
# file beside its binary.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME gmem-${PROJECT_VERSION}-${GMEM_ZIP_ARCH})
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
foreach(component IN ITEMS RUNTIME DEVELOPMENT)
  set(CPACK_COMPONENT_${component}_GROUP Main)
endforeach()
set(CPACK_COMPONENT_DEBUG_GROUP Debug)
set(CPACK_ARCHIVE_MAIN_FILE_NAME ${CPACK_PACKAGE_FILE_NAME})
set(CPACK_ARCHIVE_DEBUG_FILE_NAME ${CPACK_PACKAGE_FILE_NAME}-debug)

include(CPack)
