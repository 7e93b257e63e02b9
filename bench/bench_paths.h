// Where the benchmarks find what they load: beside the benchmark program,
// as the build puts everything in one bin directory.
#pragma once

#include <string>

#include <benchmark/benchmark.h>

#include "child_process.h"

namespace gmem::bench {

inline std::string GmemLibraryPath() { return support::ProgramDirectory() + "libgmem.so.1"; }

// A library of the same shape (same build, same dependencies, one exported
// GetBlock) that does nothing: what the loader alone costs.
inline std::string EmptyLibraryPath() { return support::ProgramDirectory() + "libgmem_empty.so"; }

// A name of this run's own for the bare and Boost objects.
std::string BareObjectName();

// The block's object, /dev/shm/Gmem-<uid>.
std::string BlockObjectPath();

// Figures for a sole holder need the block free of other holders; false
// (and the benchmark skipped with a reason) when something holds it.
bool BlockIsFree(benchmark::State& state);

}  // namespace gmem::bench
