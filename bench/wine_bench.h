// Under Wine: LoadLibrary and FreeLibrary of gmem.dll, against the bare
// CreateFileMappingA / MapViewOfFile / UnmapViewOfFile / CloseHandle cycle.
// A Windows program does the cycles and times them itself; each run of it
// is one iteration here, reported per cycle.
#pragma once

#include <string>

namespace gmem::bench {

// `bin_dir` holds gmem.dll and mapping_cycle_bench.exe.
void RegisterWineBenchmarks(const std::string& bin_dir);

}  // namespace gmem::bench
