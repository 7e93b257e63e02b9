// Where the benchmarks find what they load: libgmem from the installed tree
// when gmem_bench is told where it is (--installed-lib-dir, as
// scripts/bench.sh does), else beside the benchmark program, as the build
// puts everything in one bin directory.
#pragma once

#include <string>

#include <benchmark/benchmark.h>

#include "child_process.h"
#include "library_file.h"
#include "test_support.h"

namespace gmem::bench {

// The directory libgmem is loaded from, with a trailing separator.
void SetGmemLibraryDirectory(const std::string& directory);
std::string GmemLibraryDirectory();

inline std::string GmemLibraryPath() { return GmemLibraryDirectory() + GMEM_LIBRARY_FILE; }

// A library of the same shape (same build, same dependencies, one exported
// GetBlock) that does nothing: what the loader alone costs.
inline std::string EmptyLibraryPath() { return support::ProgramDirectory() + "libgmem_empty.so"; }

// The plain C library (linux/plain_c_block.c) built with libgmem's link
// options: the bare calls and no holder count, in a file laid out as
// libgmem's is.
inline std::string PlainCLibraryPath() { return GMEM_PLAIN_C_DIR "/libgmem.so.1"; }

// The same, each process making and removing an object of its own: the
// bare calls of making the block, in a crowd with no holder.
inline std::string PlainCOwnBlockLibraryPath() { return GMEM_PLAIN_C_OWN_BLOCK_DIR "/libgmem.so.1"; }

// Another build of libgmem.so.1 to measure beside this one (gmem_bench
// --compare-lib-dir=DIR, e.g. a build of an earlier commit); empty when
// none was named.
void SetComparedLibraryDirectory(const std::string& directory);
std::string ComparedLibraryPath();

// A name of this run's own for the bare and Boost objects.
std::string BareObjectName();

// The block's object, /dev/shm/Gmem-<uid>.
using support::BlockObjectPath;

// Figures for a sole holder need the block free of other holders; false
// (and the benchmark skipped with a reason) when something holds it.
bool BlockIsFree(benchmark::State& state);

// A quick pass (a tiny --benchmark_min_time, as the smoke test gives): the
// benchmarks that take their own samples take a handful instead of `full`.
void SetQuickPass(bool quick);
int Samples(int full, int quick);

}  // namespace gmem::bench
