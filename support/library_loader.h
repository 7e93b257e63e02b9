// Loads the gmem library at run time, as a program in any language would:
// LoadLibrary/GetProcAddress on Windows, dlopen/dlsym elsewhere.
#pragma once

#include <string>

#include <gmem.h>

namespace gmem::support {

class LoadedLibrary {
public:
    // Loads `path` (the library's own file name when empty). Check Loaded().
    explicit LoadedLibrary(const std::string& path = std::string());
    ~LoadedLibrary();
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool Loaded() const { return handle_ != nullptr; }
    // The platform's reason when the load failed.
    const std::string& Error() const { return error_; }
    // GetBlock, looked up by its export name; null if absent.
    GetBlockFunction GetBlockEntry() const;
    // Unloads now (the destructor then does nothing).
    void Unload();

    // The library's file name on this platform.
    static const char* DefaultName();

private:
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace gmem::support
