#include <dlfcn.h>

#include "child_process.h"
#include "library_loader.h"

namespace gmem::support {

LoadedLibrary::LoadedLibrary(const std::string& path) {
    // By default the copy built beside this program, as Windows would find it.
    const std::string file = path.empty() ? ProgramDirectory() + DefaultName() : path;
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) error_ = dlerror();
}

LoadedLibrary::~LoadedLibrary() { Unload(); }

GetBlockFunction LoadedLibrary::GetBlockEntry() const {
    if (handle_ == nullptr) return nullptr;
    return reinterpret_cast<GetBlockFunction>(dlsym(handle_, "GetBlock"));
}

void LoadedLibrary::Unload() {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = nullptr;
}

const char* LoadedLibrary::DefaultName() { return "libgmem.so.1"; }

}  // namespace gmem::support
