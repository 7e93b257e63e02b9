// Many processes at once: the attach-and-release cycle with 1 to 256
// processes doing it side by side (the median of every cycle of every
// process), and the memory the block takes with 1 and with 256 holders.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "at_once.h"
#include "bench_paths.h"
#include "child_process.h"

namespace gmem::bench {
namespace {

constexpr int kCyclesPerProcess = 40;

void ConcurrentCycles(benchmark::State& state) {
    const int processes = static_cast<int>(state.range(0));
    if (!BlockIsFree(state)) return;
    for (auto _ : state) {
        const std::vector<double> all = CyclesAtOnce(state, processes, kCyclesPerProcess, GmemLibraryPath());
        if (all.empty()) break;
        state.SetIterationTime(Quantile(all, 0.5));
    }
    state.counters["processes"] = processes;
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
            children.push_back(StartHolder(path, h % 1000));
            ok = children.back() != nullptr;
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
BENCHMARK(BlockMemory)->Name("scale/memory")->Arg(1)->Arg(256)->UseManualTime()->Iterations(1);

}  // namespace gmem::bench
