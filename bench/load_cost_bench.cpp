// What a C program linked with libgmem pays at its start, measured from C programs: a C++
// benchmark process already has libstdc++ loaded, which would hide the
// cost of loading the C++ run-time with the library. The programs run with
// LD_LIBRARY_PATH naming the directory libgmem is loaded from (the
// installed tree under scripts/bench.sh).
//
//   load/start   the whole run of start_gmem (linked with libgmem: GetBlock,
//                a touch, exit) and of start_bare (the bare shm_open ...
//                shm_unlink calls), spawned in turns after a warm-up.
//
// Each run reports the medians as counters; the ratio table compares them.
// What a dlopen costs against the plain C library is linux/load_ratios.py's.
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_paths.h"
#include "child_process.h"
#include "paired_timing.h"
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
    // A spawned program's seconds, or nothing when it failed.
    auto run = [&](const std::vector<std::string>& argv) -> std::optional<double> {
        const SpawnResult result = Spawn(argv, library_directory, false);
        if (!result.ok) return std::nullopt;
        return result.seconds;
    };
    for (auto _ : state) {
        std::vector<double> gmem_seconds, bare_seconds;
        for (int pair = -warm_up; pair < pairs; ++pair) {
            const std::optional<PairSeconds> seconds =
                TimePair(pair, [&] { return run(gmem); }, [&] { return run(bare); });
            if (!seconds) {
                state.SkipWithError("start_gmem or start_bare failed");
                return;
            }
            if (pair < 0) continue;
            gmem_seconds.push_back(seconds->a);
            bare_seconds.push_back(seconds->b);
        }
        const double gmem_median = Median(gmem_seconds);
        state.SetIterationTime(gmem_median);
        state.counters["gmem"] = gmem_median;
        state.counters["bare"] = Median(bare_seconds);
    }
}

}  // namespace

BENCHMARK(StartCost)->Name("load/start")->UseManualTime()->Iterations(1);

}  // namespace gmem::bench
