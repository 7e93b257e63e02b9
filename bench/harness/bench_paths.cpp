/*
 * Keeps the run's settings (library directories, quick pass) in function-local statics that main
 * fills in before the benchmarks read them, and derives paths, names and sample counts from them.
 */
#include "bench_paths.h"

#include <unistd.h>

namespace gmem::bench {
namespace {

std::string& LibraryDirectory() {
    static std::string directory = support::ProgramDirectory();
    return directory;
}

std::string& ComparedDirectory() {
    static std::string directory;
    return directory;
}

bool& Quick() {
    static bool quick = false;
    return quick;
}

}  // namespace

void SetGmemLibraryDirectory(const std::string& directory) {
    // Callers append the file name directly, so "/opt/lib" is stored as "/opt/lib/"; an empty
    // string stays empty.
    LibraryDirectory() = directory.empty() || directory.back() == '/' ? directory : directory + "/";
}

std::string GmemLibraryDirectory() { return LibraryDirectory(); }

void SetComparedLibraryDirectory(const std::string& directory) { ComparedDirectory() = directory; }

std::string ComparedLibraryPath() {
    return ComparedDirectory().empty() ? std::string() : ComparedDirectory() + "/libgmem.so.1";
}

std::string BareObjectName() { return "/gmem-bench-" + std::to_string(getpid()); }

bool BlockIsFree(benchmark::State& state) {
    // Judges by the object's name existing, so a leftover object counts as held.
    if (access(BlockObjectPath().c_str(), F_OK) != 0) return true;
    state.SkipWithError("the block is held (or was left by a killed holder): sole-holder figures need it free");
    return false;
}

void SetQuickPass(bool quick) { Quick() = quick; }

int Samples(int full, int quick) { return Quick() ? quick : full; }

}  // namespace gmem::bench
