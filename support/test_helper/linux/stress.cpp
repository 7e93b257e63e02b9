// test_helper stress: attaches and releases the block a few times, checking
// what it finds and logging what it did, for the stress test to judge. It
// takes no command and answers nothing: its records go to LOG.
//
//   test_helper stress LOG CYCLES WORKER
//
// WORKER is the worker's number in the run, which names it in the log
// (process ids wrap around in a long run; these do not).
// The workers' own layout of the block: bytes 0-7 the block's id, set by
// whoever finds it zero (compare-and-swap, so two who both find zero agree);
// then kSlots 8-byte slots, each the token of a worker holding the block.
// Log records, one write(2) each, on a line of their own and ended by
// " .", times from CLOCK_MONOTONIC in nanoseconds. (A kill can cut a write
// short where the record crosses a page of the file: each record starts
// with a newline, so a cut one never swallows the next, and the reader
// drops those without their end.)
//   A worker cycle t             before loading: the attach may start
//   H worker cycle id created t  holding, having found `id` (created: it
//                                found zero and set it)
//   V worker cycle id t          still holding, id and own slot intact
//   R worker cycle t             after unloading: the release is over
//   X worker cycle what          a check failed (then exit status 3)
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <gmem.h>

#include "child_process.h"
#include "library_loader.h"
#include "roles.h"
#include "test_support.h"

namespace {

constexpr int kSlots = 100;

using gmem::support::Now;

int log_fd = -1;
std::uint64_t worker = 0;

std::uint64_t Random() {
    std::uint64_t value = 0;
    while (getrandom(&value, sizeof value, 0) != sizeof value) {
    }
    return value;
}

void Log(const std::string& record) {
    const std::string line = "\n" + record + " .";
    if (write(log_fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(4);
}

[[noreturn]] void Violation(int cycle, const std::string& what) {
    Log("X " + std::to_string(worker) + " " + std::to_string(cycle) + " " + what);
    _exit(3);
}

void Pause() {
    timespec pause = {0, static_cast<long>(Random() % 300000)};
    nanosleep(&pause, nullptr);
}

void Cycle(const std::string& library, int cycle) {
    const std::string who = std::to_string(worker) + " " + std::to_string(cycle);
    Log("A " + who + " " + std::to_string(Now()));
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) Violation(cycle, std::string("dlopen failed: ") + dlerror());
    auto get_block = reinterpret_cast<GetBlockFunction>(dlsym(handle, "GetBlock"));
    auto* block = static_cast<unsigned char*>(get_block());
    if (block == nullptr) Violation(cycle, "no block");

    auto* words = reinterpret_cast<std::uint64_t*>(block);
    std::uint64_t id = Random() | 1;
    std::uint64_t found = 0;
    const bool created = __atomic_compare_exchange_n(&words[0], &found, id, false, __ATOMIC_SEQ_CST,
                                                     __ATOMIC_SEQ_CST);
    if (!created) id = found;
    const std::uint64_t token = (worker << 16) | static_cast<std::uint64_t>(cycle + 1);
    int slot = -1;
    for (int i = 1; i <= kSlots && slot < 0; ++i) {
        std::uint64_t empty = 0;
        if (__atomic_compare_exchange_n(&words[i], &empty, token, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
            slot = i;
        }
    }
    Log("H " + who + " " + std::to_string(id) + " " + (created ? "1 " : "0 ") + std::to_string(Now()));

    for (int round = static_cast<int>(Random() % 5); round >= 0; --round) {
        Pause();
        if (__atomic_load_n(&words[0], __ATOMIC_SEQ_CST) != id) Violation(cycle, "block id changed under a holder");
        if (slot > 0 && __atomic_load_n(&words[slot], __ATOMIC_SEQ_CST) != token) {
            Violation(cycle, "slot cleared under a holder");
        }
        Log("V " + who + " " + std::to_string(id) + " " + std::to_string(Now()));
    }
    if (slot > 0) __atomic_store_n(&words[slot], 0, __ATOMIC_SEQ_CST);
    dlclose(handle);
    Log("R " + who + " " + std::to_string(Now()));
}

}  // namespace

namespace gmem::test_helper {

int Stress(int argc, char** argv) {
    if (argc < 3) return 2;
    worker = std::strtoull(argv[2], nullptr, 10);
    log_fd = open(argv[0], O_WRONLY | O_APPEND | O_CLOEXEC);
    if (log_fd < 0) return 2;
    const std::string library = gmem::support::BuiltLibrary();
    const int cycles = std::atoi(argv[1]);
    for (int cycle = 0; cycle < cycles; ++cycle) Cycle(library, cycle);
    return 0;
}

}  // namespace gmem::test_helper
