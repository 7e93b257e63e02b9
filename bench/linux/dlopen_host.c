/* dlopen_host first
 * dlopen_host cycles N
 * dlopen_host hold
 *
 * A C host that loads libgmem.so.1 at run time, found as users' hosts find
 * it (LD_LIBRARY_PATH or the system's directories):
 *   first   times this process's first dlopen("libgmem.so.1", RTLD_NOW)
 *           alone and prints the seconds: one sample per process.
 *   cycles  after one first load cycle, times N later cycles of dlopen,
 *           dlsym("GetBlock"), GetBlock, a write of a byte of the block,
 *           dlclose and prints the seconds of each on a line of its own.
 *   hold    loads it, takes the block (and writes it), prints "held" and
 *           keeps it until its standard input ends: the holder that
 *           others join.
 * Every load writes the block, so every library's page is really there
 * (a library that only sizes its object with ftruncate has none before
 * the first write).
 * A C program, so the host has no C++ run-time loaded before the library. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <gmem.h>

#include "library_file.h"

static const char kLibrary[] = GMEM_LIBRARY_FILE;

static double Now(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

/* GetBlock, and a write through a volatile pointer, which keeps the store
 * (and the page fault it may cost) in the measured work. */
static int TakeBlock(void* library) {
    GetBlockFunction get_block;
    /* POSIX's way of turning dlsym's object pointer into a function's. */
    *(void**)&get_block = dlsym(library, "GetBlock");
    void* block = get_block != NULL ? get_block() : NULL;
    if (block == NULL) return 0;
    *(volatile unsigned char*)block = 1;
    return 1;
}

static int Cycle(void) {
    void* library = dlopen(kLibrary, RTLD_NOW);
    if (library == NULL) return 0;
    const int ok = TakeBlock(library);
    dlclose(library);
    return ok;
}

static int Fail(void) {
    const char* error = dlerror();
    fprintf(stderr, "dlopen_host: %s\n", error != NULL ? error : "GetBlock gave no block");
    return 1;
}

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "first") == 0) {
        const double begin = Now();
        void* library = dlopen(kLibrary, RTLD_NOW);
        const double end = Now();
        if (library == NULL || !TakeBlock(library)) return Fail();
        printf("%.9f\n", end - begin);
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "hold") == 0) {
        void* library = dlopen(kLibrary, RTLD_NOW);
        if (library == NULL || !TakeBlock(library)) return Fail();
        puts("held");
        fflush(stdout);
        while (getchar() != EOF) {
        }
        dlclose(library);
        return 0;
    }
    const long cycles = argc == 3 && strcmp(argv[1], "cycles") == 0 ? strtol(argv[2], NULL, 10) : 0;
    if (cycles <= 0) {
        fputs("usage: dlopen_host first | dlopen_host cycles N | dlopen_host hold\n", stderr);
        return 2;
    }
    if (!Cycle()) return Fail();
    for (long i = 0; i < cycles; ++i) {
        const double begin = Now();
        const int ok = Cycle();
        const double end = Now();
        if (!ok) return Fail();
        printf("%.9f\n", end - begin);
    }
    return 0;
}
