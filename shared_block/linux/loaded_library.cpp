#include "loaded_library.h"

#include <dlfcn.h>

namespace gmem {

LoadedLibrary::LoadedLibrary(const std::string& path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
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

}  // namespace gmem
