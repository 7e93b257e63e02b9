// The holder count's own cost, in this process and without a loader: the
// Linux block platform's four calls (NativeBlockPlatform(): JoinObject,
// MapView, UnmapView, LeaveObject, with a first write between) against the
// bare calls they stand on, timed in pairs in one process, in turns which
// goes first.
//
//   platform/sole  no one else holds the object: the platform makes it and
//                  removes its name; the floor is shm_open (creating),
//                  ftruncate, mmap, munmap, close, shm_unlink.
//   platform/join  a forked process holds it through the platform: the
//                  platform joins and leaves; the floor is shm_open, mmap,
//                  munmap, close of the same object.
//
// Both sides make the same first write, as the holder cycles do. The object
// has a name of this run's own, so the user's block is not touched. Each
// run reports the medians of its pairs as the counters "gmem" and "bare";
// the ratio table compares them.
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <gmem.h>

#include "block_platform.h"
#include "forked_process.h"
#include "holder_cycles.h"
#include "spawned_program.h"

namespace gmem::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The name given to JoinObject; the platform opens "/<name>-<euid>".
std::string PlatformName() { return "gmem-bench-platform-" + std::to_string(getpid()); }

std::string ObjectName(const std::string& platform_name) {
    return "/" + platform_name + "-" + std::to_string(geteuid());
}

bool PlatformCycle(const char* name) {
    const BlockPlatform& platform = NativeBlockPlatform();
    const PlatformHandle handle = platform.JoinObject(name, GMEM_BLOCK_SIZE);
    if (handle == kNoHandle) return false;
    void* view = platform.MapView(handle);
    if (view != nullptr) {
        *static_cast<volatile unsigned char*>(view) = 1;
        platform.UnmapView(handle, view);
    }
    platform.LeaveObject(handle);
    return view != nullptr;
}

void Paired(benchmark::State& state, const std::string& platform_name, bool (*bare_cycle)(const char*)) {
    const std::string object_name = ObjectName(platform_name);
    std::vector<double> gmem_seconds, bare_seconds;
    bool gmem_first = false;
    for (auto _ : state) {
        gmem_first = !gmem_first;
        const auto begin = Clock::now();
        const bool first = gmem_first ? PlatformCycle(platform_name.c_str()) : bare_cycle(object_name.c_str());
        const auto middle = Clock::now();
        const bool second = gmem_first ? bare_cycle(object_name.c_str()) : PlatformCycle(platform_name.c_str());
        const auto end = Clock::now();
        if (!first || !second) {
            state.SkipWithError("a cycle failed");
            return;
        }
        const std::chrono::duration<double> gmem_time = gmem_first ? middle - begin : end - middle;
        const std::chrono::duration<double> bare_time = gmem_first ? end - middle : middle - begin;
        gmem_seconds.push_back(gmem_time.count());
        bare_seconds.push_back(bare_time.count());
        state.SetIterationTime(gmem_time.count());
    }
    state.counters["gmem"] = Median(gmem_seconds);
    state.counters["bare"] = Median(bare_seconds);
}

void PlatformSole(benchmark::State& state) {
    const std::string name = PlatformName();
    Paired(state, name, BareSoleCycle);
    RemoveBareObject(ObjectName(name).c_str());  // left only if a cycle failed
}

void PlatformJoin(benchmark::State& state) {
    const std::string name = PlatformName();
    ForkedProcess keeper([&](const ChildSide& child) {
        const BlockPlatform& platform = NativeBlockPlatform();
        const PlatformHandle handle = platform.JoinObject(name.c_str(), GMEM_BLOCK_SIZE);
        if (handle == kNoHandle) return 1;
        void* view = platform.MapView(handle);
        if (view == nullptr) return 1;
        child.Ready();
        child.WaitForStop();
        platform.UnmapView(handle, view);
        platform.LeaveObject(handle);
        return 0;
    });
    if (!keeper.WaitReady()) {
        state.SkipWithError("the keeper process could not hold the object");
        return;
    }
    Paired(state, name, BareJoinCycle);
}

}  // namespace

BENCHMARK(PlatformSole)->Name("platform/sole")->UseManualTime();
BENCHMARK(PlatformJoin)->Name("platform/join")->UseManualTime();

}  // namespace gmem::bench
