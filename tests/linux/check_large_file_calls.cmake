# On a 32-bit system, checks that binaries call the C library's 64-bit file
# offset functions (fcntl64, fstat64, mmap64, ...; _FILE_OFFSET_BITS=64):
# the OFD lock commands need the 64-bit struct flock, and fstat of an
# object whose inode number passes 32 bits fails with EOVERFLOW in the
# 32-bit one.
# cmake -DNM=... -DBINARIES=a;b -P check_large_file_calls.cmake
cmake_minimum_required(VERSION 3.25)
set(narrow_calls
  open openat creat lseek pread pwrite fcntl fstat stat lstat fstatat ftruncate truncate
  posix_fallocate fallocate mmap getrlimit setrlimit fopen freopen fseeko ftello
  readdir statfs fstatfs)
set(failures "")
foreach(binary IN LISTS BINARIES)
  execute_process(COMMAND ${NM} -D --undefined-only ${binary}
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "nm failed on ${binary}")
  endif()
  string(REGEX REPLACE "\n" ";" symbols "${symbols}")
  set(found "")
  foreach(line IN LISTS symbols)
    # "         U fcntl64@GLIBC_2.28"
    if(line MATCHES "^ +[A-Za-z] ([^@ ]+)")
      set(name ${CMAKE_MATCH_1})
      if(name IN_LIST narrow_calls)
        list(APPEND found ${name})
      endif()
    endif()
  endforeach()
  if(found)
    string(APPEND failures "\n  ${binary}: ${found}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "calls with 32-bit file offsets:${failures}")
endif()
message(STATUS "64-bit file offsets in: ${BINARIES}")
