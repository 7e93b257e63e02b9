// The loader keeps no public record of why an object was loaded, so this
// follows the DT_NEEDED names from the main program through the link map
// and sees whether they reach this library.
#include "startup_load.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace gmem {
namespace {

const char* StringTable(const link_map* map) {
    for (const ElfW(Dyn)* d = map->l_ld; d != nullptr && d->d_tag != DT_NULL; ++d) {
        if (d->d_tag != DT_STRTAB) continue;
        // glibc relocates these entries in place, except where the dynamic
        // section is read-only (the vDSO's): those are still offsets.
        ElfW(Addr) address = d->d_un.d_ptr;
        if (address < map->l_addr) address += map->l_addr;
        return reinterpret_cast<const char*>(address);
    }
    return nullptr;
}

const char* Soname(const link_map* map) {
    const char* strings = StringTable(map);
    if (strings == nullptr) return nullptr;
    for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_SONAME) return strings + d->d_un.d_val;
    }
    return nullptr;
}

const char* BaseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// The loaded object a DT_NEEDED entry names, as the loader matched it.
const link_map* FindNeeded(const char* needed) {
    for (const link_map* map = _r_debug.r_map; map != nullptr; map = map->l_next) {
        const char* soname = Soname(map);
        const char* path = map->l_name != nullptr ? map->l_name : "";
        if ((soname != nullptr && std::strcmp(soname, needed) == 0) ||
            std::strcmp(path, needed) == 0 || std::strcmp(BaseName(path), needed) == 0) {
            return map;
        }
    }
    return nullptr;
}

bool Contains(const link_map* const* maps, std::size_t count, const link_map* map) {
    for (std::size_t i = 0; i < count; ++i) {
        if (maps[i] == map) return true;
    }
    return false;
}

struct FreeMemory {
    void operator()(const void* memory) const noexcept { std::free(const_cast<void*>(memory)); }
};

std::size_t LoadedObjectCount() {
    std::size_t count = 0;
    for (const link_map* map = _r_debug.r_map; map != nullptr; map = map->l_next) ++count;
    return count;
}

}  // namespace

bool LoadedWithProgram(const void* address_in_library) noexcept {
    Dl_info info;
    link_map* self = nullptr;
    if (dladdr1(address_in_library, &info, reinterpret_cast<void**>(&self), RTLD_DL_LINKMAP) == 0 ||
        self == nullptr || _r_debug.r_map == nullptr) {
        return false;
    }
    // Breadth first from the main program, which heads the list; each
    // loaded object is reached at most once. (malloc: the library carries
    // no C++ run-time.)
    const std::size_t capacity = LoadedObjectCount();
    const std::unique_ptr<const link_map*[], FreeMemory> reached(
        static_cast<const link_map**>(std::malloc(capacity * sizeof(const link_map*))));
    if (reached == nullptr) {
        // Out of memory: say "not at start-up", so the program runs on with
        // a null block rather than being ended on a guess.
        return false;
    }
    std::size_t count = 0;
    reached[count++] = _r_debug.r_map;
    for (std::size_t i = 0; i < count; ++i) {
        const link_map* map = reached[i];
        const char* strings = StringTable(map);
        if (strings == nullptr) continue;
        for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d) {
            if (d->d_tag != DT_NEEDED) continue;
            const link_map* needed = FindNeeded(strings + d->d_un.d_val);
            if (needed == self) return true;
            if (needed != nullptr && count < capacity && !Contains(reached.get(), count, needed)) {
                reached[count++] = needed;
            }
        }
    }
    return false;
}

}  // namespace gmem
