/* gmem: a 1000-byte block of memory shared by every process of one login
 * (on POSIX systems, of one user) that has the library loaded.
 *
 * The block is created zero-filled by the first process that loads the
 * library and disappears when the last one unloads it or ends. The library
 * never touches the bytes and offers no locking: cooperating programs agree
 * on the layout and on how they take turns. */
#ifndef GMEM_H
#define GMEM_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#  if defined(GMEM_BUILDING_LIBRARY)
#    define GMEM_API
#  else
#    define GMEM_API __declspec(dllimport)
#  endif
#else
#  define GMEM_API __attribute__((visibility("default")))
#endif

/* Size of the shared block in bytes. */
#define GMEM_BLOCK_SIZE 1000

/* Start of this process's view of the shared block. The address is the same
 * for every call while the library stays loaded; other processes see the
 * same bytes at addresses of their own, so never store a pointer inside the
 * block. Null only when the library failed to set the block up. */
GMEM_API void* GetBlock(void);

/* For GetProcAddress / dlsym callers. With no arguments the C and the
 * stdcall conventions are the same call on 32-bit x86. */
typedef void* (*GetBlockFunction)(void);

#ifdef __cplusplus
}
#endif

#endif /* GMEM_H */
