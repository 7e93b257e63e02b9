#include "wine_bench.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <benchmark/benchmark.h>

namespace gmem::bench {
namespace {

constexpr int kCyclesPerRun = 2000;

struct PipeCloser {
    void operator()(FILE* pipe) const { pclose(pipe); }
};

// Seconds the Windows program took for its cycles, or a negative number.
double TimeUnderWine(const std::string& program, const char* mode) {
    const std::string command = std::string(GMEM_WINE_RUN) + " '" + program + "' " + mode + " " +
                                std::to_string(kCyclesPerRun);
    std::unique_ptr<FILE, PipeCloser> output(popen(command.c_str(), "r"));
    double seconds = -1;
    if (output == nullptr || std::fscanf(output.get(), "%lf", &seconds) != 1) return -1;
    return seconds;
}

void WineCycles(benchmark::State& state, const std::string& program, const char* mode) {
    if (std::getenv("GMEM_WINE_SESSION") == nullptr) {
        state.SkipWithError("GMEM_WINE_SESSION names no Wine session");
        return;
    }
    for (auto _ : state) {
        const double seconds = TimeUnderWine(program, mode);
        if (seconds < 0) {
            state.SkipWithError("the Windows program failed");
            break;
        }
        state.SetIterationTime(seconds / kCyclesPerRun);
    }
}

}  // namespace

void RegisterWineBenchmarks(const std::string& bin_dir) {
    const std::string program = bin_dir + "/mapping_cycle_bench.exe";
    for (const char* mode : {"gmem", "bare"}) {
        benchmark::RegisterBenchmark((std::string("wine/cycle/") + mode).c_str(), WineCycles, program, mode)
            ->UseManualTime()
            ->Iterations(1);
    }
}

}  // namespace gmem::bench
