// A load beside many holders: the attach-and-release cycle (LibraryCycle)
// beside 1, 10, 100, 1000 and 3000 holders, the counts in turns, round
// after round. The kernel keeps a file's OFD locks in one list, which each
// lock call and the close walk; the figure is how the cycle grows with it.
//
// The first holder is a process holding the block through the library; the
// others are descriptions of the object, each with its shared lock on the
// holder byte, that one more process keeps, as that many joiners would:
// the kernel's list is the same, and a few thousand processes are not
// needed to make it.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "at_once.h"
#include "bench_paths.h"
#include "block_layout.h"
#include "child_process.h"
#include "holder_cycles.h"
#include "paired_timing.h"
#include "spawned_program.h"

namespace gmem::bench {
namespace {

constexpr int kHolderCounts[] = {1, 10, 100, 1000, 3000};

// A process keeping `count` descriptions of the block's object, each with a
// shared lock on the holder byte, until it is waited for; null if it could
// not. Call it while a holder keeps the block, so each lock joins one.
std::unique_ptr<support::ChildProcess> StartJoiners(int count) {
    auto joiners = support::ChildProcess::Fork([count](const support::ParentLink& parent) {
        struct rlimit files;
        if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
            files.rlim_cur = files.rlim_max;
            setrlimit(RLIMIT_NOFILE, &files);
        }
        const std::string name = support::BlockObjectName(geteuid());
        for (int j = 0; j < count; ++j) {
            const int fd = shm_open(name.c_str(), O_RDWR, 0);
            struct flock lock = gmem_holder_lock(F_RDLCK);
            if (fd < 0 || fcntl(fd, F_OFD_SETLK, &lock) != 0) return 1;
        }
        parent.Send("held");
        parent.ReadLine();  // returns once the parent waits for this process
        return 0;           // the descriptions go with the process
    });
    if (joiners == nullptr || joiners->ReadLine() != "held") return nullptr;
    return joiners;
}

void BesideHolders(benchmark::State& state) {
    if (!BlockIsFree(state)) return;
    const std::string path = GmemLibraryPath();
    const int rounds = Samples(8, 1);
    const int cycles = Samples(50, 3);
    for (auto _ : state) {
        std::map<int, std::vector<double>> seconds;
        const int kinds = static_cast<int>(std::size(kHolderCounts));
        for (int round = 0; round < rounds && !state.error_occurred(); ++round) {
            for (int k = 0; k < kinds; ++k) {
                const int holders = kHolderCounts[(round + k) % kinds];
                const auto holder = StartHolder(path, 0);
                const auto joiners = holder != nullptr && holders > 1 ? StartJoiners(holders - 1) : nullptr;
                if (holder == nullptr || (holders > 1 && joiners == nullptr)) {
                    state.SkipWithError("the holders could not hold the block");
                    break;
                }
                for (int c = 0; c < cycles; ++c) {
                    const auto cycle = Timed([&] { return LibraryCycle(path); });
                    if (!cycle) {
                        state.SkipWithError("a cycle beside the holders failed");
                        break;
                    }
                    seconds[holders].push_back(*cycle);
                }
                if (joiners != nullptr) joiners->Wait();
                holder->Wait();
                if (state.error_occurred()) break;
            }
        }
        if (state.error_occurred()) break;
        for (const int holders : kHolderCounts) {
            state.counters["beside_" + std::to_string(holders)] = Median(seconds[holders]);
        }
        state.SetIterationTime(Median(seconds[kHolderCounts[kinds - 1]]));
    }
}

}  // namespace

// The counts take their turns inside, so one repetition.
BENCHMARK(BesideHolders)->Name("scale/holders")->UseManualTime()->Iterations(1)->Repetitions(1);

}  // namespace gmem::bench
