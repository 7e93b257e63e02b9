// A holder's whole life, as the only holder (the block is made and
// destroyed every cycle) and as a later holder joining a block that another
// process keeps.
#include <dlfcn.h>
#include <unistd.h>

#include <memory>
#include <optional>

#include <benchmark/benchmark.h>

#include "bench_paths.h"
#include "child_process.h"
#include "holder_cycles.h"
#include "paired_timing.h"

namespace gmem::bench {

namespace {

template <typename Cycle>
void RunCycles(benchmark::State& state, Cycle cycle) {
    for (auto _ : state) {
        if (!cycle()) {
            state.SkipWithError("a cycle failed");
            break;
        }
    }
}

// Holds the block from another process for as long as it runs.
// Null, or a keeper that has not said "ready", when it could not load the
// library.
std::unique_ptr<support::ChildProcess> KeepGmemBlock() {
    std::unique_ptr<support::ChildProcess> keeper = support::ChildProcess::Fork([](const support::ParentLink& parent) {
        void* library = dlopen(GmemLibraryPath().c_str(), RTLD_NOW);
        if (library == nullptr) return 1;
        parent.Send("ready");
        parent.ReadLine();  // returns once the parent waits for this process
        dlclose(library);
        return 0;
    });
    if (keeper != nullptr && keeper->ReadLine() != "ready") keeper = nullptr;
    return keeper;
}

void GmemSole(benchmark::State& state) {
    if (!BlockIsFree(state)) return;
    const std::string path = GmemLibraryPath();
    RunCycles(state, [&] { return LibraryCycle(path); });
}

void EmptyLibrary(benchmark::State& state) {
    const std::string path = EmptyLibraryPath();
    RunCycles(state, [&] { return LibraryCycle(path); });
}

void BareSole(benchmark::State& state) {
    const std::string name = BareObjectName();
    RunCycles(state, [&] { return BareSoleCycle(name.c_str()); });
}

void BoostSole(benchmark::State& state) {
    const std::string name = BareObjectName();
    RunCycles(state, [&] { return BoostSoleCycle(name.c_str()); });
}

void GmemJoin(benchmark::State& state) {
    const std::unique_ptr<support::ChildProcess> keeper = KeepGmemBlock();
    if (keeper == nullptr) {
        state.SkipWithError("the keeper process could not load the library");
        return;
    }
    const std::string path = GmemLibraryPath();
    RunCycles(state, [&] { return LibraryCycle(path); });
    keeper->Wait();
}

// libgmem's own cost, paired: each iteration loads the empty library and
// libgmem one after the other (in turns, which goes first) and counts the
// difference, so that the loader's drift over the run cancels out.
void OwnCost(benchmark::State& state) {
    const std::string gmem = GmemLibraryPath();
    const std::string empty = EmptyLibraryPath();
    int pair = 0;
    for (auto _ : state) {
        const std::optional<PairSeconds> seconds = TimePair(
            pair++, [&] { return Timed([&] { return LibraryCycle(gmem); }); },
            [&] { return Timed([&] { return LibraryCycle(empty); }); });
        if (!seconds) {
            state.SkipWithError("a cycle failed");
            break;
        }
        state.SetIterationTime(seconds->a - seconds->b);
    }
}

void GmemSoleOwn(benchmark::State& state) {
    if (BlockIsFree(state)) OwnCost(state);
}

void GmemJoinOwn(benchmark::State& state) {
    const std::unique_ptr<support::ChildProcess> keeper = KeepGmemBlock();
    if (keeper == nullptr) {
        state.SkipWithError("the keeper process could not load the library");
        return;
    }
    OwnCost(state);
    keeper->Wait();
}

// The bare and Boost objects outlive their makers, so the object made here
// stands for the block another process keeps.
template <bool (*JoinCycle)(const char*)>
void ObjectJoin(benchmark::State& state) {
    const std::string name = BareObjectName();
    if (!MakeBareObject(name.c_str())) {
        state.SkipWithError("could not make the object");
        return;
    }
    RunCycles(state, [&] { return JoinCycle(name.c_str()); });
    RemoveBareObject(name.c_str());
}

}  // namespace

BENCHMARK(GmemSoleOwn)->Name("attach_release/sole/gmem_own")->UseManualTime();
BENCHMARK(GmemJoinOwn)->Name("attach_release/join/gmem_own")->UseManualTime();
BENCHMARK(GmemSole)->Name("attach_release/sole/gmem");
BENCHMARK(EmptyLibrary)->Name("attach_release/empty_library");
BENCHMARK(BareSole)->Name("attach_release/sole/bare");
BENCHMARK(BoostSole)->Name("attach_release/sole/boost");
BENCHMARK(GmemJoin)->Name("attach_release/join/gmem");
BENCHMARK(ObjectJoin<BareJoinCycle>)->Name("attach_release/join/bare");
BENCHMARK(ObjectJoin<BoostJoinCycle>)->Name("attach_release/join/boost");

}  // namespace gmem::bench
