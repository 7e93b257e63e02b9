// Programs run as users run them: posix_spawn and waitpid, timed with
// CLOCK_MONOTONIC around both, with LD_LIBRARY_PATH naming the directory
// libgmem is loaded from.
#pragma once

#include <string>
#include <vector>

namespace gmem::bench {

struct SpawnResult {
    bool ok = false;     // spawned and exited with status 0
    double seconds = 0;  // from before posix_spawn to after waitpid
    std::string out;     // standard output, when asked for
};

// Runs argv[0] (a path) with the rest as its arguments, in this process's
// environment with LD_LIBRARY_PATH set to `library_directory`. Without
// `capture` the child shares this process's standard output.
SpawnResult Spawn(const std::vector<std::string>& argv, const std::string& library_directory, bool capture);

// The median of the values (the mean of the middle two for an even count).
double Median(std::vector<double> values);

}  // namespace gmem::bench
