/* gmem_dlopen_cycles LIBRARY: a C host, as a plug-in host would be, that loads
 * and unloads the library many times. Every load must give a fresh block of
 * zeros (nothing else holds it), and the heap must end as it was after the
 * first loads: a load that leaves memory behind (a C++ run-time linked in
 * statically allocates its exception pool at every load, say) shows here.
 * Exit 0 when both hold; 1, with the reason on stderr, when not. */
#include <dlfcn.h>
#include <malloc.h>
#include <stdio.h>

enum { kWarmUp = 50, kCycles = 2000 };

static int Cycle(const char* path, int cycle) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "cycle %d: dlopen: %s\n", cycle, dlerror());
        return 0;
    }
    void* (*get_block)(void) = (void* (*)(void))dlsym(library, "GetBlock");
    unsigned char* block = get_block != NULL ? get_block() : NULL;
    int fresh = block != NULL && block[0] == 0;
    if (fresh) block[0] = 0x5A;
    else fprintf(stderr, "cycle %d: %s\n", cycle, block == NULL ? "no block" : "not a fresh block");
    dlclose(library);
    return fresh;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fputs("usage: gmem_dlopen_cycles LIBRARY\n", stderr);
        return 2;
    }
    for (int i = 0; i < kWarmUp; ++i) {
        if (!Cycle(argv[1], i)) return 1;
    }
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < kCycles; ++i) {
        if (!Cycle(argv[1], kWarmUp + i)) return 1;
    }
    const size_t after = mallinfo2().uordblks;
    printf("heap in use: %zu bytes before %d cycles, %zu after\n", before, kCycles, after);
    if (after > before) {
        fprintf(stderr, "the heap grew by %zu bytes over %d loads\n", after - before, kCycles);
        return 1;
    }
    return 0;
}
