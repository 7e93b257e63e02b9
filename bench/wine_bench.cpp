#include "wine_bench.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_paths.h"
#include "spawned_program.h"

namespace gmem::bench {
namespace {

struct PipeCloser {
    void operator()(FILE* pipe) const { pclose(pipe); }
};

// The numbers the Windows program printed (up to `count`); fewer if it
// failed.
std::vector<double> RunUnderWine(const std::string& program, const std::string& args, int count) {
    const std::string command = std::string(GMEM_WINE_RUN) + " '" + program + "' " + args;
    std::unique_ptr<FILE, PipeCloser> output(popen(command.c_str(), "r"));
    std::vector<double> numbers;
    double number;
    while (output != nullptr && static_cast<int>(numbers.size()) < count &&
           std::fscanf(output.get(), "%lf", &number) == 1) {
        numbers.push_back(number);
    }
    if (output != nullptr && pclose(output.release()) != 0) numbers.clear();
    return numbers;
}

bool HaveSession(benchmark::State& state) {
    if (std::getenv("GMEM_WINE_SESSION") != nullptr) return true;
    state.SkipWithError("GMEM_WINE_SESSION names no Wine session");
    return false;
}

// One sample per fresh process: first_load_bench prints the seconds of its
// LoadLibraryA and whether user32.dll was loaded after it.
void FirstLoad(benchmark::State& state, const std::string& program) {
    if (!HaveSession(state)) return;
    const char* const dlls[2] = {"gmem.dll", "bench_section.dll"};
    const int warm_up = 1;
    const int pairs = Samples(16, 2);
    for (auto _ : state) {
        std::vector<double> seconds[2];
        double user32[2] = {0, 0};
        for (int pair = -warm_up; pair < pairs; ++pair) {
            for (int turn = 0; turn < 2; ++turn) {
                const int dll = (pair + turn) % 2 == 0 ? 0 : 1;  // gmem.dll first every other pair
                const std::vector<double> sample = RunUnderWine(program, dlls[dll], 2);
                if (sample.size() != 2) {
                    state.SkipWithError((std::string("first_load_bench failed with ") + dlls[dll]).c_str());
                    return;
                }
                if (pair < 0) continue;
                seconds[dll].push_back(sample[0]);
                user32[dll] += sample[1];
            }
        }
        const double gmem = Median(seconds[0]);
        state.SetIterationTime(gmem);
        state.counters["gmem"] = gmem;
        state.counters["section"] = Median(seconds[1]);
        // The share of loads after which user32.dll was in the process.
        state.counters["gmem_user32"] = user32[0] / pairs;
        state.counters["section_user32"] = user32[1] / pairs;
    }
}

// mapping_cycle_bench own ROUNDS prints the medians of gmem's own cost, the
// section DLL's own cost, and the three cycles.
void LoadCycleOwn(benchmark::State& state, const std::string& program) {
    if (!HaveSession(state)) return;
    const int rounds = Samples(500, 10);
    for (auto _ : state) {
        const std::vector<double> medians = RunUnderWine(program, "own " + std::to_string(rounds), 5);
        if (medians.size() != 5) {
            state.SkipWithError("mapping_cycle_bench own failed");
            break;
        }
        state.SetIterationTime(medians[0]);
        state.counters["gmem_own"] = medians[0];
        state.counters["section_own"] = medians[1];
        state.counters["gmem"] = medians[2];
        state.counters["section"] = medians[3];
        state.counters["empty"] = medians[4];
    }
}

}  // namespace

void RegisterWineBenchmarks(const std::string& bin_dir) {
    const std::string cycle_program = bin_dir + "/mapping_cycle_bench.exe";
    benchmark::RegisterBenchmark("wine/first_load", FirstLoad, bin_dir + "/first_load_bench.exe")
        ->UseManualTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("wine/load_cycle", LoadCycleOwn, cycle_program)->UseManualTime()->Iterations(1);
}

}  // namespace gmem::bench
