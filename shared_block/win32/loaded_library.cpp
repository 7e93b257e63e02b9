#include <windows.h>

#include "loaded_library.h"

namespace gmem {

LoadedLibrary::LoadedLibrary(const std::string& path) {
    handle_ = LoadLibraryA(path.c_str());
    if (handle_ == nullptr) error_ = "LoadLibrary failed, error " + std::to_string(GetLastError());
}

LoadedLibrary::~LoadedLibrary() { Unload(); }

GetBlockFunction LoadedLibrary::GetBlockEntry() const {
    if (handle_ == nullptr) return nullptr;
    return reinterpret_cast<GetBlockFunction>(
        reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), "GetBlock")));
}

void LoadedLibrary::Unload() {
    if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
}

}  // namespace gmem
