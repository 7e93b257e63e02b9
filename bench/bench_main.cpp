// gmem_bench [--wine-bin-dir=DIR] [Google Benchmark flags]
//
// Runs every benchmark with repetitions in random order (unless the flags
// say otherwise) and ends with the ratio table. --wine-bin-dir names a
// Windows build's bin directory (gmem.dll and mapping_cycle_bench.exe) to
// measure under Wine too, in the session GMEM_WINE_SESSION names. Exits
// with status 1 if any benchmark failed.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ratio_report.h"
#include "wine_bench.h"

namespace {

bool Given(const std::vector<char*>& args, const char* flag) {
    for (const char* arg : args) {
        if (std::strncmp(arg, flag, std::strlen(flag)) == 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    std::string wine_bin_dir;
    const std::string wine_flag = "--wine-bin-dir=";
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], wine_flag.c_str(), wine_flag.size()) == 0) {
            wine_bin_dir = argv[i] + wine_flag.size();
        } else {
            args.push_back(argv[i]);
        }
    }
    static char repetitions[] = "--benchmark_repetitions=5";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    if (!Given(args, "--benchmark_repetitions")) args.push_back(repetitions);
    if (!Given(args, "--benchmark_enable_random_interleaving")) args.push_back(interleave);
    if (!Given(args, "--benchmark_report_aggregates_only")) args.push_back(aggregates);

    if (!wine_bin_dir.empty()) gmem::bench::RegisterWineBenchmarks(wine_bin_dir);

    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;
    gmem::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios(std::cout);
    benchmark::Shutdown();
    if (reporter.Failures() > 0) {
        std::cerr << "gmem_bench: " << reporter.Failures() << " benchmark run(s) failed\n";
        return 1;
    }
    return 0;
}
