// Many processes at once: the attach-and-release cycle with 1 to 256
// processes doing it side by side (the median of every cycle of every
// process), the crowd of 200 against the empty library's, and the memory
// the block takes with 1 and with 256 holders.
#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_paths.h"
#include "child_process.h"
#include "holder_cycles.h"

namespace gmem::bench {
namespace {

constexpr int kCyclesPerProcess = 40;

// Memory every child can write its timings into.
class SharedArray {
public:
    explicit SharedArray(std::size_t count) : bytes_(count * sizeof(double)) {
        void* memory = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        data_ = memory != MAP_FAILED ? static_cast<double*>(memory) : nullptr;
    }
    ~SharedArray() {
        if (data_ != nullptr) munmap(data_, bytes_);
    }
    SharedArray(const SharedArray&) = delete;
    SharedArray& operator=(const SharedArray&) = delete;
    double* Data() const { return data_; }

private:
    std::size_t bytes_;
    double* data_;
};

using Clock = std::chrono::steady_clock;

// `processes` processes doing kCyclesPerProcess cycles of the library at
// `path` side by side, all starting at once: every cycle's seconds, sorted;
// empty (and the benchmark skipped with a reason) if anything failed.
std::vector<double> CyclesAtOnce(benchmark::State& state, int processes, const std::string& path) {
    SharedArray seconds(static_cast<std::size_t>(processes) * kCyclesPerProcess);
    if (seconds.Data() == nullptr) {
        state.SkipWithError("mmap failed");
        return {};
    }
    int start[2];
    if (pipe(start) != 0) {
        state.SkipWithError("pipe failed");
        return {};
    }
    std::vector<std::unique_ptr<support::ChildProcess>> children;
    for (int p = 0; p < processes; ++p) {
        double* own = seconds.Data() + static_cast<std::size_t>(p) * kCyclesPerProcess;
        children.push_back(support::ChildProcess::Fork([&, own](const support::ParentLink& parent) {
            close(start[1]);
            parent.Send("ready");
            char byte;
            (void)!read(start[0], &byte, 1);  // end of file: all go at once
            for (int c = 0; c < kCyclesPerProcess; ++c) {
                const auto begin = Clock::now();
                if (!LibraryCycle(path)) return 1;
                own[c] = std::chrono::duration<double>(Clock::now() - begin).count();
            }
            return 0;
        }));
    }
    close(start[0]);
    bool ok = true;
    for (auto& child : children) ok = child != nullptr && child->ReadLine() == "ready" && ok;
    close(start[1]);
    for (auto& child : children) ok = child != nullptr && child->Wait() == 0 && ok;
    if (!ok) {
        state.SkipWithError("a process failed its cycles");
        return {};
    }
    std::vector<double> all(seconds.Data(), seconds.Data() + processes * kCyclesPerProcess);
    std::sort(all.begin(), all.end());
    return all;
}

double Quantile(const std::vector<double>& sorted, double q) {
    return sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1))];
}

void ConcurrentCycles(benchmark::State& state) {
    const int processes = static_cast<int>(state.range(0));
    if (!BlockIsFree(state)) return;
    for (auto _ : state) {
        const std::vector<double> all = CyclesAtOnce(state, processes, GmemLibraryPath());
        if (all.empty()) break;
        state.SetIterationTime(Quantile(all, 0.5));
    }
    state.counters["processes"] = processes;
}

// The crowd: kCrowd processes loading at once, gmem and the empty library
// (what any library costs the loader) in turns; the medians and the 99th
// percentiles of their cycles.
constexpr int kCrowd = 200;

void Crowd(benchmark::State& state) {
    if (!BlockIsFree(state)) return;
    for (auto _ : state) {
        std::vector<double> gmem, empty;
        for (int turn = 0; turn < 4 && !state.error_occurred(); ++turn) {
            const bool gmem_first = turn % 2 == 0;
            auto first = CyclesAtOnce(state, kCrowd, gmem_first ? GmemLibraryPath() : EmptyLibraryPath());
            auto second = CyclesAtOnce(state, kCrowd, gmem_first ? EmptyLibraryPath() : GmemLibraryPath());
            auto& to_gmem = gmem_first ? first : second;
            auto& to_empty = gmem_first ? second : first;
            gmem.insert(gmem.end(), to_gmem.begin(), to_gmem.end());
            empty.insert(empty.end(), to_empty.begin(), to_empty.end());
        }
        if (state.error_occurred()) break;
        std::sort(gmem.begin(), gmem.end());
        std::sort(empty.begin(), empty.end());
        state.SetIterationTime(Quantile(gmem, 0.99));
        state.counters["gmem_p50"] = Quantile(gmem, 0.5);
        state.counters["gmem_p99"] = Quantile(gmem, 0.99);
        state.counters["empty_p50"] = Quantile(empty, 0.5);
        state.counters["empty_p99"] = Quantile(empty, 0.99);
    }
}

// Resident size of the block's mapping in process `pid`, in bytes. (Its
// proportional share, Pss, is given in whole KiB and so reads 0 once more
// than four processes share the page.)
long BlockRss(pid_t pid) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    const std::string object = BlockObjectPath();
    bool in_block = false;
    std::string line;
    while (std::getline(smaps, line)) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') != std::string::npos &&
            line.find(' ') != std::string::npos) {
            in_block = line.size() >= object.size() && line.compare(line.size() - object.size(), object.size(), object) == 0;
        } else if (in_block && line.rfind("Rss:", 0) == 0) {
            return std::stol(line.substr(4)) * 1024;
        }
    }
    return 0;
}

void BlockMemory(benchmark::State& state) {
    const int holders = static_cast<int>(state.range(0));
    if (!BlockIsFree(state)) return;
    const std::string path = GmemLibraryPath();
    for (auto _ : state) {
        std::vector<std::unique_ptr<support::ChildProcess>> children;
        bool ok = true;
        for (int h = 0; h < holders && ok; ++h) {
            children.push_back(support::ChildProcess::Fork([&](const support::ParentLink& parent) {
                void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
                auto get_block = library != nullptr ? reinterpret_cast<void* (*)()>(dlsym(library, "GetBlock")) : nullptr;
                void* block = get_block != nullptr ? get_block() : nullptr;
                if (block == nullptr) return 1;
                static_cast<volatile unsigned char*>(block)[h % 1000] = 1;
                parent.Send("ready");
                parent.ReadLine();  // returns once the parent waits for this process
                dlclose(library);
                return 0;
            }));
            ok = children.back() != nullptr && children.back()->ReadLine() == "ready";
        }
        // Each holder unloads the library before it ends, once waited for.
        const auto let_go = [&] {
            for (auto& child : children) {
                if (child != nullptr) child->Wait();
            }
        };
        struct stat st = {};
        if (!ok || stat(BlockObjectPath().c_str(), &st) != 0) {
            let_go();
            state.SkipWithError("the holders could not load the block");
            break;
        }
        long rss = 0;
        for (auto& child : children) rss += BlockRss(static_cast<pid_t>(child->Id()));
        // What the shared-memory file system holds for the block: the
        // memory it takes, however many map it.
        state.counters["shm_bytes"] = static_cast<double>(st.st_blocks) * 512;
        state.counters["page_bytes"] = static_cast<double>(sysconf(_SC_PAGESIZE));
        state.counters["rss_per_holder_bytes"] = static_cast<double>(rss) / holders;
        state.SetIterationTime(1e-9);  // a memory figure: its time means nothing
        let_go();
    }
    state.counters["holders"] = holders;
}

}  // namespace

BENCHMARK(ConcurrentCycles)->Name("scale/cycle")->Arg(1)->Arg(8)->Arg(64)->Arg(256)->UseManualTime()->Iterations(2);
BENCHMARK(Crowd)->Name("scale/crowd")->UseManualTime()->Iterations(1);
BENCHMARK(BlockMemory)->Name("scale/memory")->Arg(1)->Arg(256)->UseManualTime()->Iterations(1);

}  // namespace gmem::bench
