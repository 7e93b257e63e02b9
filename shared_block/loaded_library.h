// Loads the gmem library at run time, as a program in any language would:
// LoadLibrary/GetProcAddress on Windows, dlopen/dlsym elsewhere. The tool's
// write, fill and hold load it so; the test support builds on it.
#pragma once

#include <string>

#include <gmem.h>

#include "library_file.h"

namespace gmem {

class LoadedLibrary {
public:
    // Loads `path`: a path, or a bare file name, which the platform looks
    // for where it looks for libraries (beside the program on Windows,
    // through the program's run path on Linux). Check Loaded().
    explicit LoadedLibrary(const std::string& path);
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

    // The library's file name on this platform: "gmem.dll", or its soname.
    static const char* DefaultName() { return GMEM_LIBRARY_FILE; }

private:
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace gmem
