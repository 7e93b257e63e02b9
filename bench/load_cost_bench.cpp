// What loading libgmem costs a C host, measured from C programs: a C++
// benchmark process already has libstdc++ loaded, which would hide the
// cost of loading the C++ run-time with the library. The programs run with
// LD_LIBRARY_PATH naming the directory libgmem is loaded from (the
// installed tree under scripts/bench.sh).
//
//   load/start   the whole run of start_gmem (linked with libgmem: GetBlock,
//                a touch, exit) and of start_bare (the bare shm_open ...
//                shm_unlink calls), spawned in turns after a warm-up.
//   load/dlopen  a C host's first dlopen of libgmem.so.1 (one process per
//                sample) and its later dlopen/dlsym/GetBlock/dlclose cycles
//                (a dozen per process), the two kinds of host in turns.
//
// Each run reports the medians as counters; the ratio table compares them.
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_paths.h"
#include "child_process.h"
#include "spawned_program.h"

namespace gmem::bench {
namespace {

void StartCost(benchmark::State& state) {
    if (!BlockIsFree(state)) return;
    const std::vector<std::string> gmem = {support::SiblingProgram("start_gmem")};
    const std::vector<std::string> bare = {support::SiblingProgram("start_bare"), BareObjectName() + "-start"};
    const std::string library_directory = GmemLibraryDirectory();
    const int warm_up = Samples(20, 2);
    const int pairs = Samples(300, 3);
    for (auto _ : state) {
        std::vector<double> gmem_seconds, bare_seconds;
        for (int pair = -warm_up; pair < pairs; ++pair) {
            const bool gmem_first = pair % 2 == 0;
            const SpawnResult first = Spawn(gmem_first ? gmem : bare, library_directory, false);
            const SpawnResult second = Spawn(gmem_first ? bare : gmem, library_directory, false);
            if (!first.ok || !second.ok) {
                state.SkipWithError("start_gmem or start_bare failed");
                return;
            }
            if (pair < 0) continue;
            gmem_seconds.push_back(gmem_first ? first.seconds : second.seconds);
            bare_seconds.push_back(gmem_first ? second.seconds : first.seconds);
        }
        const double gmem_median = Median(gmem_seconds);
        state.SetIterationTime(gmem_median);
        state.counters["gmem"] = gmem_median;
        state.counters["bare"] = Median(bare_seconds);
    }
}

// The seconds dlopen_host printed, one a line; empty if it failed.
std::vector<double> HostSeconds(const std::vector<std::string>& argv, const std::string& library_directory) {
    const SpawnResult result = Spawn(argv, library_directory, true);
    std::vector<double> seconds;
    if (!result.ok) return seconds;
    std::istringstream lines(result.out);
    double value;
    while (lines >> value) seconds.push_back(value);
    return seconds;
}

void DlopenCost(benchmark::State& state) {
    if (!BlockIsFree(state)) return;
    const std::string host = support::SiblingProgram("dlopen_host");
    const int cycles_per_host = Samples(12, 3);
    const std::vector<std::string> first_host = {host, "first"};
    const std::vector<std::string> cycles_host = {host, "cycles", std::to_string(cycles_per_host)};
    const std::string library_directory = GmemLibraryDirectory();
    const int warm_up = 2;
    const int rounds = Samples(25, 2);
    for (auto _ : state) {
        std::vector<double> first_seconds, later_seconds;
        for (int round = -warm_up; round < rounds; ++round) {
            std::vector<double> first, later;
            if (round % 2 == 0) {
                first = HostSeconds(first_host, library_directory);
                later = HostSeconds(cycles_host, library_directory);
            } else {
                later = HostSeconds(cycles_host, library_directory);
                first = HostSeconds(first_host, library_directory);
            }
            if (first.size() != 1 || later.size() != static_cast<std::size_t>(cycles_per_host)) {
                state.SkipWithError("dlopen_host failed");
                return;
            }
            if (round < 0) continue;
            first_seconds.push_back(first[0]);
            later_seconds.insert(later_seconds.end(), later.begin(), later.end());
        }
        const double first_median = Median(first_seconds);
        state.SetIterationTime(first_median);
        state.counters["first"] = first_median;
        state.counters["later"] = Median(later_seconds);
    }
}

}  // namespace

BENCHMARK(StartCost)->Name("load/start")->UseManualTime()->Iterations(1);
BENCHMARK(DlopenCost)->Name("load/dlopen")->UseManualTime()->Iterations(1);

}  // namespace gmem::bench
