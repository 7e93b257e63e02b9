// gmem_bench [--installed-lib-dir=DIR] [--compare-lib-dir=DIR] [--wine-bin-dir=DIR]
//            [Google Benchmark flags]
//
// Runs every benchmark with repetitions in random order (unless the flags
// say otherwise) and ends with the ratio table. --installed-lib-dir names
// the directory of an installed libgmem.so.1 to measure instead of the one
// beside this program; --compare-lib-dir that of another libgmem.so.1 the
// crowd measures beside it, in the same turns. --wine-bin-dir names the directory of the Windows
// benchmark programs and DLLs (bench/win32) with a gmem.dll beside them, to
// measure under Wine too, in the session GMEM_WINE_SESSION names. A tiny
// --benchmark_min_time (under 0.1 s) makes a quick pass: the benchmarks
// that take their own samples take a handful. Exits with status 1 if any
// benchmark failed.
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <iostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_paths.h"
#include "ratio_report.h"
#include "test_support.h"
#include "wine_bench.h"

namespace {

// The value of `--flag=VALUE` among the arguments, empty for a bare
// `--flag`, null if the flag is not there.
const char* Value(const std::vector<char*>& args, const char* flag) {
    const std::size_t length = std::strlen(flag);
    for (const char* arg : args) {
        if (std::strncmp(arg, flag, length) != 0) continue;
        if (arg[length] == '=') return arg + length + 1;
        if (arg[length] == '\0') return arg + length;
    }
    return nullptr;
}

bool Given(const std::vector<char*>& args, const char* flag) { return Value(args, flag) != nullptr; }

}  // namespace

int main(int argc, char** argv) {
    gmem::support::StopIfMachineBlockIsHeld(argv[0]);
    std::vector<char*> args;
    std::string wine_bin_dir;
    const std::string wine_flag = "--wine-bin-dir=";
    const std::string lib_flag = "--installed-lib-dir=";
    const std::string compare_flag = "--compare-lib-dir=";
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], wine_flag.c_str(), wine_flag.size()) == 0) {
            wine_bin_dir = argv[i] + wine_flag.size();
        } else if (std::strncmp(argv[i], lib_flag.c_str(), lib_flag.size()) == 0) {
            gmem::bench::SetGmemLibraryDirectory(argv[i] + lib_flag.size());
        } else if (std::strncmp(argv[i], compare_flag.c_str(), compare_flag.size()) == 0) {
            gmem::bench::SetComparedLibraryDirectory(argv[i] + compare_flag.size());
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
    const char* min_time = Value(args, "--benchmark_min_time");
    gmem::bench::SetQuickPass(min_time != nullptr && *min_time != '\0' && std::strtod(min_time, nullptr) < 0.1);
    if (access(gmem::bench::GmemLibraryPath().c_str(), R_OK) != 0) {
        std::cerr << "gmem_bench: no " << gmem::bench::GmemLibraryPath() << "\n";
        return 2;
    }
    std::cerr << "gmem_bench: libgmem.so.1 from " << gmem::bench::GmemLibraryDirectory() << "\n";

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
