// Prints every figure as a ratio to its baseline measured in the same run,
// after Google Benchmark's own table: on a shared, noisy machine the
// ratios hold where the absolute times drift.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace gmem::bench {

struct Figure {
    double seconds = 0;  // median over repetitions, per iteration
    std::map<std::string, double> counters;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    // The ratio table; figures that were not run are left out.
    void PrintRatios(std::ostream& out) const;
    // Benchmarks that stopped with an error (their figures are left out).
    int Failures() const { return failures_; }

private:
    std::map<std::string, Figure> figures_;
    int failures_ = 0;
};

}  // namespace gmem::bench
