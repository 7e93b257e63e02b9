// Many forked processes released at the same moment, each timing its own
// cycles of a library, and the quantiles of what they took.
#pragma once

#include <sched.h>

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "child_process.h"

namespace gmem::bench {

// `processes` processes, all released at once, each doing `cycles` cycles
// of the library at `path` (LibraryCycle) on the CPUs of `cpus` (any, if
// null): every cycle's seconds, sorted. Empty (and the benchmark skipped
// with a reason) if anything failed.
std::vector<double> CyclesAtOnce(benchmark::State& state, int processes, int cycles, const std::string& path,
                                 const cpu_set_t* cpus = nullptr);

// A child holding the block through the library at `path` (with a write
// at `byte`) until it is waited for; null if it could not load the block.
std::unique_ptr<support::ChildProcess> StartHolder(const std::string& path, int byte);

// The first `count` CPUs this process may run on (all of them, if fewer).
cpu_set_t FirstCpus(int count);

// The value at `q` (0 to 1) of sorted, non-empty `values`.
double Quantile(const std::vector<double>& sorted, double q);

}  // namespace gmem::bench
