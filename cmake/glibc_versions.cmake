# The versions of glibc's symbols a binary needs, which decide the oldest
# glibc it loads on: pip's manylinux tags name that glibc (auditwheel's
# rule: the newest GLIBC_x.y version needed gives manylinux_x_y).
#
# gmem_glibc_symbol_versions(<objdump> <binary> <versions_var> <symbols_var>)
#   <versions_var>: every GLIBC_ version the binary needs ("2.2.5;2.17"),
#   newest first; <symbols_var>: "name@GLIBC_x.y" of each symbol it takes.
function(gmem_glibc_symbol_versions objdump binary versions_var symbols_var)
  execute_process(COMMAND ${objdump} -p -T ${binary} RESULT_VARIABLE status
                  OUTPUT_VARIABLE dump ERROR_VARIABLE dump)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objdump -p -T ${binary} failed:\n${dump}")
  endif()
  # The version references ("required from libc.so.6: ... GLIBC_2.17")
  # are what the loader checks; the symbol table says which call needs each.
  string(REGEX MATCHALL "GLIBC_[0-9]+(\\.[0-9]+)+" versions "${dump}")
  list(TRANSFORM versions REPLACE "^GLIBC_" "")
  list(REMOVE_DUPLICATES versions)
  list(SORT versions COMPARE NATURAL ORDER DESCENDING)
  string(REGEX MATCHALL "\\*UND\\*[^\n]*\\(GLIBC_[0-9.]+\\)[ \t]+[^ \t\n]+" undefined "${dump}")
  set(symbols "")
  foreach(line IN LISTS undefined)
    if(line MATCHES "\\(GLIBC_([0-9.]+)\\)[ \t]+([^ \t\n]+)$")
      list(APPEND symbols "${CMAKE_MATCH_2}@GLIBC_${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${versions_var} "${versions}" PARENT_SCOPE)
  set(${symbols_var} "${symbols}" PARENT_SCOPE)
endfunction()

# gmem_manylinux_tag(<objdump> <binary> <arch> <tag_var>): the wheel tag of
# a wheel holding <binary>: manylinux_<x>_<y>_<arch>, and beside it the
# older name pip also knows for the same glibc (manylinux2014 for 2.17,
# manylinux2010 for 2.12, manylinux1 for 2.5), as auditwheel writes it.
# Never older than glibc 2.5, the oldest manylinux.
function(gmem_manylinux_tag objdump binary arch tag_var)
  gmem_glibc_symbol_versions(${objdump} ${binary} versions symbols)
  set(newest 2.5)
  if(versions)
    list(GET versions 0 needed)
    if(needed VERSION_GREATER newest)
      set(newest ${needed})
    endif()
  endif()
  string(REGEX MATCH "^([0-9]+)\\.([0-9]+)" _ "${newest}")
  set(tag manylinux_${CMAKE_MATCH_1}_${CMAKE_MATCH_2}_${arch})
  set(legacy_2.17 manylinux2014)
  set(legacy_2.12 manylinux2010)
  set(legacy_2.5 manylinux1)
  set(version ${CMAKE_MATCH_1}.${CMAKE_MATCH_2})
  if(DEFINED legacy_${version})
    string(APPEND tag ".${legacy_${version}}_${arch}")
  endif()
  set(${tag_var} ${tag} PARENT_SCOPE)
endfunction()
