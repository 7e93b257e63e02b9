// A round trip of one value between two processes: the parent stores a
// number, the child answers with the same number, each spinning on an
// atomic. Through the block, through an anonymous shared mapping made
// before fork() (the floor), and through a pair of pipes.
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include <benchmark/benchmark.h>
#include <gmem.h>

#include "bench_paths.h"
#include "child_process.h"

namespace gmem::bench {
namespace {

// Reserved as the stop signal, so it can't be sent as a number. RoundTrips counts up from 1 and
// would reach it only after 4,294,967,294 round trips.
constexpr std::uint32_t kStop = 0xFFFFFFFFu;
// The two words sit on cache lines of their own.
constexpr std::size_t kAnswerOffset = 64;

using Word = std::atomic_ref<std::uint32_t>;

void Pause() { __builtin_ia32_pause(); }

std::uint32_t* WordAt(void* memory, std::size_t offset) {
    return reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(memory) + offset);
}

// Child: answer every new number until told to stop.
int Answer(void* memory) {
    Word call(*WordAt(memory, 0));
    Word answer(*WordAt(memory, kAnswerOffset));
    // Matches the zero RoundTrips stores before the fork, so the child stays silent until the
    // first real number, 1, appears.
    std::uint32_t last = 0;
    for (;;) {
        const std::uint32_t value = call.load(std::memory_order_acquire);
        if (value == kStop) return 0;
        if (value == last) {
            Pause();
            continue;
        }
        // The release store pairs with the acquire load in the parent's spin loop, as the parent's
        // store of the number pairs with the load above.
        answer.store(value, std::memory_order_release);
        last = value;
    }
}

void RoundTrips(benchmark::State& state, void* memory) {
    // Both words are cleared before the fork because the block may still hold values from an
    // earlier run. A leftover kStop would end the child at once, and a leftover 1 in the answer
    // word would complete the first trip before the child had answered.
    Word(*WordAt(memory, 0)).store(0);
    Word(*WordAt(memory, kAnswerOffset)).store(0);
    const std::unique_ptr<support::ChildProcess> child =
        support::ChildProcess::Fork([memory](const support::ParentLink&) { return Answer(memory); });
    if (child == nullptr) {
        state.SkipWithError("fork failed");
        return;
    }
    Word call(*WordAt(memory, 0));
    Word answer(*WordAt(memory, kAnswerOffset));
    std::uint32_t value = 0;
    for (auto _ : state) {
        // Incrementing first makes every number differ from the one before. The child compares
        // with its last number, so a repeated value would look like no new call and the parent
        // would spin forever.
        call.store(++value, std::memory_order_release);
        while (answer.load(std::memory_order_acquire) != value) Pause();
    }
    // The stop value has to be stored before Wait(), since the child leaves its loop only when it
    // reads it.
    call.store(kStop, std::memory_order_release);
    if (child->Wait() != 0) state.SkipWithError("the answering process failed");
}

void ThroughBlock(benchmark::State& state) {
    void* library = dlopen(GmemLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto get_block =
        library != nullptr ? reinterpret_cast<GetBlockFunction>(dlsym(library, "GetBlock")) : nullptr;
    void* block = get_block != nullptr ? get_block() : nullptr;
    if (block == nullptr) {
        state.SkipWithError("the library gave no block");
    } else {
        // The library stays loaded until RoundTrips has returned, as the block belongs to it and
        // both processes use the address during the run.
        RoundTrips(state, block);  // the fork child holds the block too
    }
    if (library != nullptr) dlclose(library);
}

void ThroughAnonymousMapping(benchmark::State& state) {
    void* memory = mmap(nullptr, GMEM_BLOCK_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        state.SkipWithError("mmap failed");
        return;
    }
    RoundTrips(state, memory);
    munmap(memory, GMEM_BLOCK_SIZE);
}

void ThroughPipes(benchmark::State& state) {
    int to_child[2], to_parent[2];
    if (pipe(to_child) != 0 || pipe(to_parent) != 0) {
        state.SkipWithError("pipe failed");
        return;
    }
    const std::unique_ptr<support::ChildProcess> child = support::ChildProcess::Fork([&](const support::ParentLink&) {
        // The child drops its copies of the parent's ends. If it kept the write end of to_child,
        // its own read would never see end of file and the loop below would not finish.
        close(to_child[1]);
        close(to_parent[0]);
        std::uint32_t value;
        while (read(to_child[0], &value, sizeof value) == sizeof value) {
            if (write(to_parent[1], &value, sizeof value) != sizeof value) return 1;
        }
        return 0;
    });
    close(to_child[0]);
    close(to_parent[1]);
    std::uint32_t value = 0;
    for (auto _ : state) {
        ++value;
        std::uint32_t echoed = 0;
        if (write(to_child[1], &value, sizeof value) != sizeof value ||
            read(to_parent[0], &echoed, sizeof echoed) != sizeof echoed || echoed != value) {
            state.SkipWithError("the pipe round trip failed");
            break;
        }
    }
    // Closing the last write end makes the child's read return 0, so it leaves its loop with
    // status 0. This has to come before Wait(), or each process would wait for the other.
    close(to_child[1]);
    close(to_parent[0]);
    if (child == nullptr) {
        state.SkipWithError("fork failed");
        return;
    }
    if (child->Wait() != 0) state.SkipWithError("the echoing process failed");
}

}  // namespace

BENCHMARK(ThroughBlock)->Name("handoff/block");
BENCHMARK(ThroughAnonymousMapping)->Name("handoff/anonymous_mapping");
BENCHMARK(ThroughPipes)->Name("handoff/pipe");

}  // namespace gmem::bench
