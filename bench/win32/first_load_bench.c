/* first_load_bench DLL
 *
 * Times the first LoadLibraryA(DLL) of this fresh process, with nothing
 * else around it, and prints the seconds it took and whether user32.dll
 * was loaded after it (1) or not (0), then exits: one sample per process.
 * A C program, so no C++ run-time of its own is loaded before the DLL.
 * gmem_bench runs it under Wine. */
#include <stdio.h>

#include <windows.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fputs("usage: first_load_bench DLL\n", stderr);
        return 2;
    }
    LARGE_INTEGER frequency, begin, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&begin);
    HMODULE library = LoadLibraryA(argv[1]);
    QueryPerformanceCounter(&end);
    if (library == NULL) {
        fprintf(stderr, "first_load_bench: %s did not load (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    printf("%.9f %d\n", (double)(end.QuadPart - begin.QuadPart) / (double)frequency.QuadPart,
           GetModuleHandleA("user32.dll") != NULL);
    return 0;
}
