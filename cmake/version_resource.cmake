# gmem_version_resource(<target> <VFT_DLL|VFT_APP> <description>): the
# version resource of a Windows file of gmem's, made from
# cmake/version.rc.in with the project's version and vendor, added to
# <target>. FILEVERSION wants four numbers.
function(gmem_version_resource target file_type description)
  set(GMEM_RC_FILETYPE ${file_type})
  set(GMEM_RC_DESCRIPTION "${description}")
  set(GMEM_RC_FILENAME $<TARGET_FILE_NAME:${target}>)
  set(GMEM_RC_VERSION ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)
  set(configured ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc.in)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${configured} @ONLY)
  # The file's name is the target's, known once targets are generated.
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc INPUT ${configured})
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
endfunction()
