/*
 * Runs library cycles in many forked processes released together and gathers their timings.
 * CyclesAtOnce maps shared memory, forks the children, waits for a "ready" from each, then
 * releases them by closing the last write end of a pipe. Each child stores its seconds in its own
 * slice, which the parent sorts once the children have ended. FirstCpus supplies a set to pin them
 * to, StartHolder a process that keeps the library loaded meanwhile, and Quantile reads the sorted
 * result.
 */
#include "at_once.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "child_process.h"
#include "holder_cycles.h"

namespace gmem::bench {
namespace {

// Memory every child can write its timings into.
class SharedArray {
public:
    // MAP_SHARED carries the children's writes back to the parent, so the array must exist before
    // the forks. Data() is null if the mapping failed, as it does for a count of zero, since mmap
    // refuses an empty length.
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

}  // namespace

std::vector<double> CyclesAtOnce(benchmark::State& state, int processes, int cycles, const std::string& path,
                                 const cpu_set_t* cpus) {
    const std::size_t count = static_cast<std::size_t>(processes) * static_cast<std::size_t>(cycles);
    SharedArray seconds(count);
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
        // The slices do not overlap, so no lock is needed: with 3 cycles each, process 2 owns
        // entries 6 to 8.
        double* own = seconds.Data() + static_cast<std::size_t>(p) * static_cast<std::size_t>(cycles);
        children.push_back(support::ChildProcess::Fork([&, own](const support::ParentLink& parent) {
            // The read below meets end of file only when no process has the write end open, so
            // each child drops its inherited copy before it reports ready.
            close(start[1]);
            if (cpus != nullptr && sched_setaffinity(0, sizeof *cpus, cpus) != 0) return 1;
            // The timings' page and the clock's are faulted in now, not
            // in the timed part: every child faults the same pages, and
            // one that sleeps on a page's lock there would count it as
            // the library's.
            for (int c = 0; c < cycles; ++c) own[c] = 0;
            (void)Clock::now();
            parent.Send("ready");
            char byte;
            (void)!read(start[0], &byte, 1);  // end of file: all go at once
            for (int c = 0; c < cycles; ++c) {
                const auto begin = Clock::now();
                if (!LibraryCycle(path)) return 1;
                own[c] = std::chrono::duration<double>(Clock::now() - begin).count();
            }
            return 0;
        }));
    }
    close(start[0]);
    bool ok = true;
    // `ok` stands last so that one failure does not stop the loop from reading the remaining
    // children; the Wait loop does the same.
    for (auto& child : children) ok = child != nullptr && child->ReadLine() == "ready" && ok;
    // Done even after a failure, or the children that are ready would block in read and Wait would
    // not return.
    close(start[1]);
    for (auto& child : children) ok = child != nullptr && child->Wait() == 0 && ok;
    if (!ok) {
        state.SkipWithError("a process failed its cycles");
        return {};
    }
    std::vector<double> all(seconds.Data(), seconds.Data() + count);
    std::sort(all.begin(), all.end());
    return all;
}

std::unique_ptr<support::ChildProcess> StartHolder(const std::string& path, int byte) {
    auto holder = support::ChildProcess::Fork([&](const support::ParentLink& parent) {
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        auto get_block = library != nullptr ? reinterpret_cast<void* (*)()>(dlsym(library, "GetBlock")) : nullptr;
        void* block = get_block != nullptr ? get_block() : nullptr;
        if (block == nullptr) return 1;
        // The volatile write cannot be optimised away. `byte` is not checked, so it must lie
        // within the block.
        static_cast<volatile unsigned char*>(block)[byte] = 1;
        parent.Send("held");
        parent.ReadLine();  // returns once the parent waits for this process
        dlclose(library);
        return 0;
    });
    if (holder == nullptr || holder->ReadLine() != "held") return nullptr;
    return holder;
}

cpu_set_t FirstCpus(int count) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // On failure the set is still empty; sched_setaffinity refuses such a set, so a crowd given it
    // fails.
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return allowed;
    cpu_set_t first;
    CPU_ZERO(&first);
    for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&first) < count; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &first);
    }
    return first;
}

double Quantile(const std::vector<double>& sorted, double q) {
    // Rounds down to an existing sample: of 200 values, 0.99 gives 0.99 * 199 = 197.01, so index
    // 197.
    return sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1))];
}

}  // namespace gmem::bench
