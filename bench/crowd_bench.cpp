// The crowd: many processes loading at once, one cycle each (dlopen,
// GetBlock, a write, dlclose), with no long-lived holder (they meet each
// other making and removing the block) or beside one. Against the empty
// library, which costs what any library costs the loader and makes no
// call on an object, and the plain C library (built with libgmem's link
// options), which makes the bare calls
// (the object made or joined, mapped, unmapped, closed, its name removed
// by its maker) and keeps no holder count: what the block's calls cost in
// a crowd, apart from the count's. That one runs only beside a holder:
// without one, its loads race each other (a joiner's write before its
// maker's ftruncate is a SIGBUS). Without a holder, its build that makes an
// object of each process's own runs instead: every load making and
// removing one, the bare calls of the crowd's makers. With --compare-lib-dir, another build
// of libgmem too. Run after run, all in turns; each process's cycle is
// one sample. The crowd runs on three CPUs, so it outnumbers them as it
// would a small machine's.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "at_once.h"
#include "bench_paths.h"
#include "child_process.h"
#include "spawned_program.h"

namespace gmem::bench {
namespace {

constexpr int kCrowdCpus = 3;

// What one library's runs gave.
struct Side {
    std::string name;  // its counters' prefix
    std::string path;
    std::vector<double> pooled;   // every process's cycle, over every run
    std::vector<double> run_p99;  // each run's own 99th percentile
};

// One run of `side`'s crowd, beside a holder of the same library or not;
// false (the benchmark skipped with a reason) if it failed.
bool RunCrowd(benchmark::State& state, Side& side, int processes, bool beside_holder, const cpu_set_t& cpus) {
    std::unique_ptr<support::ChildProcess> holder;
    if (beside_holder) {
        holder = StartHolder(side.path, 0);
        if (holder == nullptr) {
            state.SkipWithError("the long-lived holder could not load the block");
            return false;
        }
    }
    const std::vector<double> run = CyclesAtOnce(state, processes, 1, side.path, &cpus);
    if (holder != nullptr) holder->Wait();
    if (run.empty()) return false;
    side.pooled.insert(side.pooled.end(), run.begin(), run.end());
    side.run_p99.push_back(Quantile(run, 0.99));
    return true;
}

void Crowd(benchmark::State& state) {
    const int processes = static_cast<int>(state.range(0));
    const bool beside_holder = state.range(1) != 0;
    if (!BlockIsFree(state)) return;
    const int runs = Samples(24, 1);
    const cpu_set_t cpus = FirstCpus(kCrowdCpus);
    for (auto _ : state) {
        std::vector<Side> sides = {{"gmem", GmemLibraryPath(), {}, {}}, {"empty", EmptyLibraryPath(), {}, {}}};
        if (beside_holder) {
            sides.push_back({"plain_c", PlainCLibraryPath(), {}, {}});
        } else {
            sides.push_back({"plain_c_own", PlainCOwnBlockLibraryPath(), {}, {}});
        }
        if (!ComparedLibraryPath().empty()) sides.push_back({"compared", ComparedLibraryPath(), {}, {}});
        bool ok = true;
        // Each round starts one side later than the last.
        for (int round = 0; round < runs && ok; ++round) {
            for (std::size_t turn = 0; turn < sides.size() && ok; ++turn) {
                Side& side = sides[(static_cast<std::size_t>(round) + turn) % sides.size()];
                ok = RunCrowd(state, side, processes, beside_holder, cpus);
            }
        }
        if (!ok) break;
        for (Side& side : sides) {
            std::sort(side.pooled.begin(), side.pooled.end());
            state.counters[side.name + "_p50"] = Quantile(side.pooled, 0.5);
            state.counters[side.name + "_p99"] = Quantile(side.pooled, 0.99);
            state.counters[side.name + "_run_p99"] = Median(side.run_p99);
        }
        state.SetIterationTime(Quantile(sides[0].pooled, 0.99));
        state.counters["runs"] = runs;
    }
}

}  // namespace

// Each figure gathers its own runs in turns, so one repetition.
BENCHMARK(Crowd)
    ->Name("scale/crowd")
    ->ArgNames({"processes", "holder"})
    ->Args({200, 0})
    ->Args({200, 1})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(1);

}  // namespace gmem::bench
