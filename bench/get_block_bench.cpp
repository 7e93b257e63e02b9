// GetBlock on the hot path, against the same call into another shared
// library: both reached through the pointer dlsym gives, as a caller that
// loads the library at run time would.
#include <dlfcn.h>

#include <benchmark/benchmark.h>
#include <gmem.h>

#include "bench_paths.h"

namespace gmem::bench {
namespace {

void CallGetBlock(benchmark::State& state, const std::string& path) {
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto get_block =
        library != nullptr ? reinterpret_cast<GetBlockFunction>(dlsym(library, "GetBlock")) : nullptr;
    if (get_block == nullptr || get_block() == nullptr) {
        state.SkipWithError("the library gave no block");
    } else {
        for (auto _ : state) {
            benchmark::DoNotOptimize(get_block());
        }
    }
    if (library != nullptr) dlclose(library);
}

}  // namespace

BENCHMARK_CAPTURE(CallGetBlock, gmem, GmemLibraryPath())->Name("get_block/gmem");
BENCHMARK_CAPTURE(CallGetBlock, empty_library, EmptyLibraryPath())->Name("get_block/empty_library");

}  // namespace gmem::bench
