// The loader keeps no public record of why an object was loaded, so this
// follows the DT_NEEDED names from the main program through the link map
// and sees whether they reach this library.
#include "startup_load.h"

#include <dlfcn.h>
#include <link.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// The loaded objects are told apart by their place in the loader's list.
// The decision is made when a load has failed, perhaps for want of memory,
// so it takes none from the heap: a set of places on the stack.
constexpr std::size_t kMostObjects = 4096;

class Places {
public:
    bool Has(std::size_t place) const { return place < kMostObjects && (words_[place / 64] >> (place % 64)) & 1; }
    void Add(std::size_t place) {
        if (place < kMostObjects) words_[place / 64] |= std::uint64_t{1} << (place % 64);
    }

private:
    std::uint64_t words_[kMostObjects / 64] = {};
};

// The place of the loaded object a DT_NEEDED entry names, as the loader
// matched it; kMostObjects when there is none.
std::size_t FindNeeded(const char* needed) {
    std::size_t place = 0;
    for (const link_map* map = _r_debug.r_map; map != nullptr; map = map->l_next, ++place) {
        const char* soname = Soname(map);
        const char* path = map->l_name != nullptr ? map->l_name : "";
        if ((soname != nullptr && std::strcmp(soname, needed) == 0) ||
            std::strcmp(path, needed) == 0 || std::strcmp(BaseName(path), needed) == 0) {
            return place;
        }
    }
    return kMostObjects;
}

std::size_t PlaceOf(const link_map* wanted) {
    std::size_t place = 0;
    for (const link_map* map = _r_debug.r_map; map != nullptr && map != wanted; map = map->l_next) ++place;
    return place;
}

}  // namespace

bool LoadedWithProgram(const void* address_in_library) noexcept {
    Dl_info info;
    link_map* self = nullptr;
    if (dladdr1(address_in_library, &info, reinterpret_cast<void**>(&self), RTLD_DL_LINKMAP) == 0 ||
        self == nullptr || _r_debug.r_map == nullptr) {
        return false;
    }
    const std::size_t self_place = PlaceOf(self);
    // From the main program, which heads the list, along DT_NEEDED entries
    // until no reached object is left to follow; each is followed once. (A
    // program of more objects than kMostObjects, unheard of, may be taken
    // as not at start-up: it then runs on with a null block.)
    Places reached, followed;
    reached.Add(0);
    for (bool more = true; more;) {
        more = false;
        std::size_t place = 0;
        for (const link_map* map = _r_debug.r_map; map != nullptr; map = map->l_next, ++place) {
            if (!reached.Has(place) || followed.Has(place)) continue;
            followed.Add(place);
            more = true;
            const char* strings = StringTable(map);
            if (strings == nullptr) continue;
            for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d) {
                if (d->d_tag != DT_NEEDED) continue;
                const std::size_t needed = FindNeeded(strings + d->d_un.d_val);
                if (needed != kMostObjects && needed == self_place) return true;
                reached.Add(needed);
            }
        }
    }
    return false;
}

}  // namespace gmem
