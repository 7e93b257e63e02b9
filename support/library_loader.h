// The library built beside this program, loaded at run time as a program
// in any language would load it (loaded_library.h, the product's loader).
#pragma once

#include <string>

#include "child_process.h"
#include "loaded_library.h"

namespace gmem::support {

// The copy built beside this program: by its path on Linux; by its bare
// name on Windows, which looks beside the program first.
inline std::string BuiltLibrary() {
#ifdef _WIN32
    return gmem::LoadedLibrary::DefaultName();
#else
    return ProgramDirectory() + gmem::LoadedLibrary::DefaultName();
#endif
}

class LoadedLibrary : public gmem::LoadedLibrary {
public:
    // Loads `path`; the copy built beside this program when it is empty.
    explicit LoadedLibrary(const std::string& path = std::string())
        : gmem::LoadedLibrary(path.empty() ? BuiltLibrary() : path) {}
};

}  // namespace gmem::support
