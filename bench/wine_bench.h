// Under Wine, the 32-bit gmem.dll against C DLLs, timed by C programs
// (bench/win32) that carry no C++ run-time of their own:
//   wine/first_load  the first LoadLibraryA in a fresh process, of gmem.dll
//       and of bench_section.dll (the same four section calls in its
//       DllMain): one sample per process, the two in turns.
//   wine/load_cycle  LoadLibraryA + FreeLibrary of gmem.dll, bench_section.dll
//       and bench_empty.dll in rounds in one process: each DLL's own cost is
//       its cycle less the empty DLL's.
#pragma once

#include <string>

namespace gmem::bench {

// `bin_dir` holds the programs and DLLs of bench/win32 and, beside them,
// the gmem.dll to measure (scripts/bench.sh copies the installed one).
void RegisterWineBenchmarks(const std::string& bin_dir);

}  // namespace gmem::bench
