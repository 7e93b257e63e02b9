// The crowd: many processes loading at once, one cycle each (dlopen,
// GetBlock, a write, dlclose), with no long-lived holder (they meet each
// other making and removing the block) or beside one, against the empty
// library, which costs what any library costs the loader. Run after run,
// the two in turns; each process's cycle is one sample. The crowd runs on
// three CPUs, so it outnumbers them as it would a small machine's.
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
        Side sides[2] = {{GmemLibraryPath(), {}, {}}, {EmptyLibraryPath(), {}, {}}};
        bool ok = true;
        for (int pair = 0; pair < runs && ok; ++pair) {
            const int first = pair % 2;
            ok = RunCrowd(state, sides[first], processes, beside_holder, cpus) &&
                 RunCrowd(state, sides[1 - first], processes, beside_holder, cpus);
        }
        if (!ok) break;
        const char* const names[2] = {"gmem", "empty"};
        for (int s = 0; s < 2; ++s) {
            Side& side = sides[s];
            std::sort(side.pooled.begin(), side.pooled.end());
            const std::string name = names[s];
            state.counters[name + "_p50"] = Quantile(side.pooled, 0.5);
            state.counters[name + "_p99"] = Quantile(side.pooled, 0.99);
            state.counters[name + "_run_p99"] = Median(side.run_p99);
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
