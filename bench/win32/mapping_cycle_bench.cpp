// mapping_cycle_bench gmem|bare CYCLES
//
// Times CYCLES holder lives and prints the seconds they took:
//   gmem  LoadLibraryA("gmem.dll"), GetBlock, a first write, FreeLibrary
//   bare  CreateFileMappingA, MapViewOfFile, a first write,
//         UnmapViewOfFile, CloseHandle
// The gmem_bench program runs it under Wine.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gmem.h>

namespace {

// The volatile store cannot be optimised away, so each cycle also pays for touching the newly
// mapped page.
void FirstWrite(void* block) { *static_cast<volatile unsigned char*>(block) = 1; }

bool GmemCycle() {
    HMODULE library = LoadLibraryA("gmem.dll");
    if (library == nullptr) return false;
    // Looked up at run time because linking against the DLL would keep it loaded, and FreeLibrary
    // would then never unload it between cycles.
    const auto get_block = reinterpret_cast<GetBlockFunction>(
        reinterpret_cast<void*>(GetProcAddress(library, "GetBlock")));
    void* block = get_block != nullptr ? get_block() : nullptr;
    if (block != nullptr) FirstWrite(block);
    // Reached even when the lookup or GetBlock failed, so the load is always paired; afterwards
    // `block` is only compared with null.
    FreeLibrary(library);
    return block != nullptr;
}

bool BareCycle() {
    HANDLE section = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, GMEM_BLOCK_SIZE,
                                        "GmemBenchBare");
    if (section == nullptr) return false;
    // A length of 0 maps from offset 0 to the section's end.
    void* view = MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (view != nullptr) {
        FirstWrite(view);
        UnmapViewOfFile(view);
    }
    CloseHandle(section);
    return view != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mapping_cycle_bench gmem|bare CYCLES\n");
        return 2;
    }
    bool (*cycle)() = std::strcmp(argv[1], "gmem") == 0 ? GmemCycle : BareCycle;
    const long cycles = std::strtol(argv[2], nullptr, 10);
    // Untimed cycles keep one-off start-up costs out of the figure.
    for (int warm = 0; warm < 50; ++warm) {
        if (!cycle()) return 1;
    }
    LARGE_INTEGER frequency, begin, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&begin);
    for (long i = 0; i < cycles; ++i) {
        if (!cycle()) return 1;
    }
    QueryPerformanceCounter(&end);
    // Total for all cycles, not per cycle: 25,000,000 ticks at 10,000,000 per second print
    // 2.500000000.
    std::printf("%.9f\n", static_cast<double>(end.QuadPart - begin.QuadPart) / static_cast<double>(frequency.QuadPart));
    return 0;
}
