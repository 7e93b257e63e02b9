/*
 * Builds object names from the process id and the effective user id, and skips a benchmark when
 * the block's object already exists in /dev/shm.
 */
#include "bench_paths.h"

#include <unistd.h>

namespace gmem::bench {

std::string BareObjectName() { return "/gmem-bench-" + std::to_string(getpid()); }

std::string BlockObjectPath() { return "/dev/shm/Gmem-" + std::to_string(geteuid()); }

bool BlockIsFree(benchmark::State& state) {
    if (access(BlockObjectPath().c_str(), F_OK) != 0) return true;
    state.SkipWithError("the block is held (or was left by a killed holder): sole-holder figures need it free");
    return false;
}

}  // namespace gmem::bench
