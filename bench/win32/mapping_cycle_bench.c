/* mapping_cycle_bench own ROUNDS
 *
 * ROUNDS rounds of one LoadLibraryA + FreeLibrary cycle each of
 *   gmem.dll, bench_section.dll (the four section calls in its DllMain) and
 *   bench_empty.dll (nothing in its DllMain), in turns which goes first.
 *   Each round gives gmem's own cost (its cycle less the empty DLL's) and
 *   the section DLL's own cost (the same); prints the medians of the two,
 *   then the median cycles of gmem.dll, the section DLL and the empty DLL,
 *   in seconds.
 * A C program, so no C++ run-time of its own is loaded beside the DLLs.
 * gmem_bench runs it under Wine. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <windows.h>

static double Seconds(LARGE_INTEGER begin, LARGE_INTEGER end) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return (double)(end.QuadPart - begin.QuadPart) / (double)frequency.QuadPart;
}

/* One LoadLibraryA + FreeLibrary; negative if the DLL did not load. */
static double LoadFreeSeconds(const char* name) {
    LARGE_INTEGER begin, end;
    QueryPerformanceCounter(&begin);
    HMODULE library = LoadLibraryA(name);
    if (library == NULL) return -1;
    FreeLibrary(library);
    QueryPerformanceCounter(&end);
    return Seconds(begin, end);
}

static int CompareDoubles(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

static double Median(double* values, long count) {
    qsort(values, (size_t)count, sizeof *values, CompareDoubles);
    return count % 2 != 0 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

enum { kGmem, kSection, kEmpty, kDlls };

static int OwnCosts(long rounds) {
    static const char* const names[kDlls] = {"gmem.dll", "bench_section.dll", "bench_empty.dll"};
    const long warm_up = 20;
    double* samples[kDlls + 2];
    for (int i = 0; i < kDlls + 2; ++i) {
        samples[i] = malloc((size_t)rounds * sizeof(double));
        if (samples[i] == NULL) return 1;
    }
    for (long round = -warm_up; round < rounds; ++round) {
        double seconds[kDlls];
        /* Each DLL goes first, second and third in turn. */
        const int first = (int)((round + warm_up) % kDlls);
        for (int i = 0; i < kDlls; ++i) {
            const int dll = (first + i) % kDlls;
            seconds[dll] = LoadFreeSeconds(names[dll]);
            if (seconds[dll] < 0) {
                fprintf(stderr, "mapping_cycle_bench: %s did not load (error %lu)\n", names[dll], GetLastError());
                return 1;
            }
        }
        if (round < 0) continue;
        samples[0][round] = seconds[kGmem] - seconds[kEmpty];
        samples[1][round] = seconds[kSection] - seconds[kEmpty];
        for (int dll = 0; dll < kDlls; ++dll) samples[2 + dll][round] = seconds[dll];
    }
    for (int i = 0; i < kDlls + 2; ++i) printf("%s%.9f", i == 0 ? "" : " ", Median(samples[i], rounds));
    printf("\n");
    return 0;
}

int main(int argc, char** argv) {
    const long count = argc == 3 && strcmp(argv[1], "own") == 0 ? strtol(argv[2], NULL, 10) : 0;
    if (count <= 0) {
        fputs("usage: mapping_cycle_bench own ROUNDS\n", stderr);
        return 2;
    }
    return OwnCosts(count);
}
