/*
 * Collects benchmark results as they are reported and, at the end, prints how chosen ones compare.
 * ReportRuns passes the runs on to the console, then files each accepted one in figures_ under its
 * Key, as seconds plus counters. PrintRatios must come after the benchmarks have run: it looks up
 * the rows of kRatios, then the combinations of the crowd tables, and leaves out a row whose
 * figures are absent. The strings in the tables therefore have to match the registered benchmark
 * names and counter names exactly.
 */
#include "ratio_report.h"

#include <cstdio>
#include <optional>

namespace gmem::bench {
namespace {

// "attach_release/sole/gmem", "scale/cycle/64": the benchmark and its
// argument, without the suffixes for manual time or fixed iterations.
std::string Key(const benchmark::BenchmarkReporter::Run& run) {
    const auto& name = run.run_name;
    return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
}

// Which side of the limit passes; kNone prints the ratio without a verdict, and its limit is
// ignored.
enum class Target { kNone, kAtMost, kAtLeast };

// One row of the report: (figure - minus) / baseline, judged against limit. Figure and baseline
// may name the same benchmark and differ only in their counters, as the "scale/holders" rows do.
struct Ratio {
    const char* label;
    const char* figure;
    const char* minus;  // the loader's share, when the figure includes it
    const char* baseline;
    const char* counter;           // a counter of the figure's instead of its time
    const char* baseline_counter;  // the same for the baseline
    Target target;
    double limit;
};

constexpr const char* kTime = nullptr;  // compare times, not a counter
// As a `minus` key this makes the lookup return 0.0, so the subtraction changes nothing and the
// row is still printed.
constexpr const char* kNothing = nullptr;

// Rows print in this order. A misspelt key or counter raises no error: the row just disappears
// from the report, so check the output after renaming a benchmark.
constexpr Ratio kRatios[] = {
    {"attach+release, sole holder: gmem's own cost / bare platform", "attach_release/sole/gmem_own",
     kNothing, "attach_release/sole/bare", kTime, kTime, Target::kAtMost, 1.6},
    {"attach+release, joining: gmem's own cost / bare platform", "attach_release/join/gmem_own",
     kNothing, "attach_release/join/bare", kTime, kTime, Target::kAtMost, 1.9},
    // Informational: Boost keeps no holder count, so it cannot be matched.
    {"attach+release, sole holder: gmem's own cost / Boost.Interprocess", "attach_release/sole/gmem_own",
     kNothing, "attach_release/sole/boost", kTime, kTime, Target::kNone, 0},
    {"attach+release, joining: gmem's own cost / Boost.Interprocess", "attach_release/join/gmem_own",
     kNothing, "attach_release/join/boost", kTime, kTime, Target::kNone, 0},
    {"hand-off through the block / anonymous shared mapping", "handoff/block", kNothing,
     "handoff/anonymous_mapping", kTime, kTime, Target::kAtMost, 1.5},
    {"hand-off through a pipe / through the block", "handoff/pipe", kNothing, "handoff/block", kTime, kTime,
     Target::kAtLeast, 20},
    {"cycle with 8 processes at once / with 1", "scale/cycle/8", kNothing, "scale/cycle/1", kTime, kTime,
     Target::kNone, 0},
    {"cycle with 64 processes at once / with 1", "scale/cycle/64", kNothing, "scale/cycle/1", kTime, kTime,
     Target::kAtMost, 3},
    {"cycle with 256 processes at once / with 1", "scale/cycle/256", kNothing, "scale/cycle/1", kTime, kTime,
     Target::kNone, 0},
    {"crowd of 200, no holder, p50: gmem / the empty library", "scale/crowd/processes:200/holder:0", kNothing,
     "scale/crowd/processes:200/holder:0", "gmem_p50", "empty_p50", Target::kAtMost, 1.2},
    {"crowd of 200, no holder, p99 pooled: gmem / the empty library", "scale/crowd/processes:200/holder:0", kNothing,
     "scale/crowd/processes:200/holder:0", "gmem_p99", "empty_p99", Target::kAtMost, 1.3},
    {"crowd of 200, no holder, p99 per run (median): gmem / the empty library", "scale/crowd/processes:200/holder:0", kNothing,
     "scale/crowd/processes:200/holder:0", "gmem_run_p99", "empty_run_p99", Target::kAtMost, 1.3},
    {"crowd of 200, beside a holder, p50: gmem / the empty library", "scale/crowd/processes:200/holder:1", kNothing,
     "scale/crowd/processes:200/holder:1", "gmem_p50", "empty_p50", Target::kAtMost, 1.2},
    {"crowd of 200, beside a holder, p99 pooled: gmem / the empty library", "scale/crowd/processes:200/holder:1", kNothing,
     "scale/crowd/processes:200/holder:1", "gmem_p99", "empty_p99", Target::kAtMost, 1.3},
    {"crowd of 200, beside a holder, p99 per run (median): gmem / the empty library", "scale/crowd/processes:200/holder:1", kNothing,
     "scale/crowd/processes:200/holder:1", "gmem_run_p99", "empty_run_p99", Target::kAtMost, 1.3},
    {"crowd of 1000, no holder, p50: gmem / the empty library", "scale/crowd/processes:1000/holder:0", kNothing,
     "scale/crowd/processes:1000/holder:0", "gmem_p50", "empty_p50", Target::kAtMost, 1.2},
    {"crowd of 1000, no holder, p99 pooled: gmem / the empty library", "scale/crowd/processes:1000/holder:0", kNothing,
     "scale/crowd/processes:1000/holder:0", "gmem_p99", "empty_p99", Target::kAtMost, 1.3},
    {"crowd of 1000, no holder, p99 per run (median): gmem / the empty library", "scale/crowd/processes:1000/holder:0", kNothing,
     "scale/crowd/processes:1000/holder:0", "gmem_run_p99", "empty_run_p99", Target::kAtMost, 1.3},
    {"crowd of 1000, beside a holder, p50: gmem / the empty library", "scale/crowd/processes:1000/holder:1", kNothing,
     "scale/crowd/processes:1000/holder:1", "gmem_p50", "empty_p50", Target::kAtMost, 1.2},
    {"crowd of 1000, beside a holder, p99 pooled: gmem / the empty library", "scale/crowd/processes:1000/holder:1", kNothing,
     "scale/crowd/processes:1000/holder:1", "gmem_p99", "empty_p99", Target::kAtMost, 1.3},
    {"crowd of 1000, beside a holder, p99 per run (median): gmem / the empty library", "scale/crowd/processes:1000/holder:1", kNothing,
     "scale/crowd/processes:1000/holder:1", "gmem_run_p99", "empty_run_p99", Target::kAtMost, 1.3},
    {"a cycle beside 10 holders / beside 1", "scale/holders", kNothing, "scale/holders", "beside_10",
     "beside_1", Target::kNone, 0},
    {"a cycle beside 100 holders / beside 1", "scale/holders", kNothing, "scale/holders", "beside_100",
     "beside_1", Target::kNone, 0},
    {"a cycle beside 1000 holders / beside 1", "scale/holders", kNothing, "scale/holders", "beside_1000",
     "beside_1", Target::kNone, 0},
    {"a cycle beside 3000 holders / beside 1", "scale/holders", kNothing, "scale/holders", "beside_3000",
     "beside_1", Target::kNone, 0},
    {"block's memory (shm), 256 holders / 1 holder", "scale/memory/256", kNothing, "scale/memory/1",
     "shm_bytes", "shm_bytes", Target::kAtMost, 1.0},
    {"block's memory (shm), 256 holders / one page", "scale/memory/256", kNothing, "scale/memory/256",
     "shm_bytes", "page_bytes", Target::kAtMost, 1.0},
    // The load costs, timed from C hosts (load_cost_bench.cpp, wine_bench.cpp).
    {"Wine: first LoadLibraryA, gmem.dll / C DLL with the section calls", "wine/first_load", kNothing,
     "wine/first_load", "gmem", "section", Target::kAtMost, 1.2},
    {"Wine: load+free cycle, gmem's own cost / the C section DLL's", "wine/load_cycle", kNothing,
     "wine/load_cycle", "gmem_own", "section_own", Target::kAtMost, 1.3},
    {"C program's whole start, linked with libgmem / bare calls", "load/start", kNothing, "load/start",
     "gmem", "bare", Target::kAtMost, 1.15},
};

// Each crowd beside the plain C library, whose calls are the bare ones
// (what the block's calls cost in a crowd, without a holder count; without
// a holder, its build in which each load makes an object of its own), that
// library beside the empty one, and gmem beside another build of it
// (--compare-lib-dir). Rows of sides that were not run are left out.
struct CrowdRun {
    const char* label;
    const char* key;
};
constexpr CrowdRun kCrowds[] = {
    {"crowd of 200, no holder", "scale/crowd/processes:200/holder:0"},
    {"crowd of 200, beside a holder", "scale/crowd/processes:200/holder:1"},
    {"crowd of 1000, no holder", "scale/crowd/processes:1000/holder:0"},
    {"crowd of 1000, beside a holder", "scale/crowd/processes:1000/holder:1"},
};
// The suffix is joined to a side's name to form the counter: "gmem" with "_run_p99" reads
// "gmem_run_p99", as the crowd benchmark sets it.
struct CrowdFigure {
    const char* label;
    const char* suffix;
};
constexpr CrowdFigure kCrowdFigures[] = {{"p50", "_p50"}, {"p99 pooled", "_p99"}, {"p99 per run", "_run_p99"}};
// Two sides of the same crowd run; `side` is divided by `baseline`, both being counter prefixes.
struct CrowdPair {
    const char* label;
    const char* side;
    const char* baseline;
};
constexpr CrowdPair kCrowdPairs[] = {
    {"gmem / plain C", "gmem", "plain_c"},
    {"plain C / the empty library", "plain_c", "empty"},
    {"gmem / plain C, each load its own object", "gmem", "plain_c_own"},
    {"plain C, each load its own object / the empty library", "plain_c_own", "empty"},
    {"gmem / the compared libgmem", "gmem", "compared"},
};

// Counters named *_bytes are sizes; any other counter compared here is a
// time in seconds.
bool IsBytes(const char* counter) {
    // Null stands for the benchmark's time. It has to be caught here, because a std::string cannot
    // be built from a null pointer.
    if (counter == nullptr) return false;
    const std::string name = counter;
    const std::string suffix = "_bytes";
    // The size test comes first so that the start position cannot wrap below zero for a short
    // name. "shm_bytes" has 9 characters, so the comparison starts at 3.
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string Amount(double value, const char* counter) {
    char text[32];
    if (IsBytes(counter)) {
        std::snprintf(text, sizeof text, "%.0f B", value);
    } else if (value >= 1e-3) {
        std::snprintf(text, sizeof text, "%.2f ms", value * 1e3);
    } else if (value >= 1e-6) {
        std::snprintf(text, sizeof text, "%.2f us", value * 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.2f ns", value * 1e9);
    }
    return text;
}

// For example, 3 us against 2 us with an at-most limit of 1.6 prints 1.50x, the two amounts and
// "target <= 1.6: met". A ratio equal to the limit counts as met. A missed target only changes the
// text, not the failure count.
void PrintRatio(std::ostream& out, const char* label, double own, double baseline, const char* counter,
                Target target, double limit) {
    // Avoids dividing by zero; a baseline that is not positive drops the row.
    if (baseline <= 0) return;
    const double times = own / baseline;
    char line[256];
    std::string verdict;
    if (target == Target::kAtMost) {
        std::snprintf(line, sizeof line, "target <= %.3g: %s", limit, times <= limit ? "met" : "MISSED");
        // Copied out because `line` is reused for the whole row below.
        verdict = line;
    } else if (target == Target::kAtLeast) {
        std::snprintf(line, sizeof line, "target >= %.0f: %s", limit, times >= limit ? "met" : "MISSED");
        verdict = line;
    }
    // The label is padded to 66 characters but not cut, so a longer one pushes its columns to the
    // right. Text beyond the buffer would be lost, including the newline.
    std::snprintf(line, sizeof line, "  %-66s %7.2fx  (%s / %s)  %s\n", label, times, Amount(own, counter).c_str(),
                  Amount(baseline, counter).c_str(), verdict.c_str());
    out << line;
}

}  // namespace

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    // The base class still prints the usual table; without this call the run would show nothing
    // but the ratios.
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred) {
            // Failed runs leave no figure, so ratios that depend on them are omitted; main turns a
            // count above zero into exit status 1.
            ++failures_;
            continue;
        }
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        // Means, deviations and other aggregates are skipped. Plain runs are kept because a
        // benchmark with a single repetition, such as the crowd, has no median.
        if (run.run_type == Run::RT_Aggregate && !median) continue;
        // The last accepted run for a key wins, so a median reported after its repetitions
        // replaces them.
        Figure& figure = figures_[Key(run)];
        // The adjusted time is per iteration in the run's own unit; dividing by that unit's
        // multiplier gives seconds, so 2500 ns / 1e9 is 2.5e-6. Benchmarks with different units
        // can then be compared.
        figure.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        for (const auto& [name, counter] : run.counters) figure.counters[name] = counter.value;
    }
}

void RatioReporter::PrintRatios(std::ostream& out) const {
    // Looks up one number: a null key gives 0.0, a null counter the time, and an unknown key or
    // counter nothing. Using find keeps a missing entry apart from a measured zero.
    auto value = [&](const char* key, const char* counter) -> std::optional<double> {
        if (key == nullptr) return 0.0;
        const auto found = figures_.find(key);
        if (found == figures_.end()) return std::nullopt;
        if (counter == nullptr) return found->second.seconds;
        const auto value = found->second.counters.find(counter);
        if (value == found->second.counters.end()) return std::nullopt;
        return value->second;
    };
    out << "\nRatios to baselines measured in this run\n";
    for (const Ratio& ratio : kRatios) {
        const auto figure = value(ratio.figure, ratio.counter);
        // Reads the same counter as the figure, so that the two can be subtracted.
        const auto minus = value(ratio.minus, ratio.counter);
        const auto baseline = value(ratio.baseline, ratio.baseline_counter);
        // A filtered or failed benchmark is normal here, so its rows are passed over silently.
        if (!figure || !minus || !baseline) continue;
        PrintRatio(out, ratio.label, *figure - *minus, *baseline, ratio.counter, ratio.target, ratio.limit);
    }
    // Tries 5 pairs * 4 crowds * 3 figures = 60 rows. The crowd measures plain_c only beside a
    // holder and plain_c_own only without one, so a complete run with no compared library prints
    // 24: four pairs, two crowds each, three figures.
    for (const CrowdPair& pair : kCrowdPairs) {
        for (const CrowdRun& crowd : kCrowds) {
            for (const CrowdFigure& kind : kCrowdFigures) {
                const std::string counter = std::string(pair.side) + kind.suffix;
                const auto figure = value(crowd.key, counter.c_str());
                const auto baseline = value(crowd.key, (std::string(pair.baseline) + kind.suffix).c_str());
                if (!figure || !baseline) continue;
                const std::string label = std::string(crowd.label) + ", " + kind.label + ": " + pair.label;
                // No target applies to these rows. The counter name is passed on only to choose
                // the unit, which is time for these suffixes.
                PrintRatio(out, label.c_str(), *figure, *baseline, counter.c_str(), Target::kNone, 0);
            }
        }
    }
}

}  // namespace gmem::bench
