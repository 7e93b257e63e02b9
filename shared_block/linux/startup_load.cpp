// The loader keeps no public record of why an object was loaded, so this
// follows the DT_NEEDED names from the main program through the loaded
// objects and sees whether they reach this library.
#include "startup_load.h"

#include <cstddef>
#include <cstdint>

#include "loaded_objects.h"

namespace gmem {
namespace {

const char* StringTable(const LoadedObject& object) {
    for (const ElfW(Dyn)* d = object.dynamic; d != nullptr && d->d_tag != DT_NULL; ++d) {
        if (d->d_tag != DT_STRTAB) continue;
        // glibc relocates these entries in place, except where the dynamic
        // section is read-only (the vDSO's): those are still offsets.
        ElfW(Addr) address = d->d_un.d_ptr;
        if (address < object.bias) address += object.bias;
        return reinterpret_cast<const char*>(address);
    }
    return nullptr;
}

const char* Soname(const LoadedObject& object) {
    const char* strings = StringTable(object);
    if (strings == nullptr) return nullptr;
    for (const ElfW(Dyn)* d = object.dynamic; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_SONAME) return strings + d->d_un.d_val;
    }
    return nullptr;
}

bool SameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

const char* BaseName(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/') name = p + 1;
    }
    return name;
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
    struct Search {
        const char* needed;
        std::size_t place;
    } search{needed, kMostObjects};
    VisitLoadedObjects(
        nullptr,
        [](const LoadedObject& object, std::size_t place, void* context) {
            auto& s = *static_cast<Search*>(context);
            const char* soname = Soname(object);
            if ((soname != nullptr && SameText(soname, s.needed)) || SameText(object.path, s.needed) ||
                SameText(BaseName(object.path), s.needed)) {
                s.place = place;
                return true;
            }
            return false;
        },
        &search);
    return search.place;
}

struct Walk {
    std::size_t self_place = kMostObjects;
    Places reached, followed;
    bool more = false;
    bool found = false;
};

// One pass over the list: each object reached and not yet followed is
// followed, its DT_NEEDED entries reaching the objects they name.
bool FollowReached(const LoadedObject& object, std::size_t place, void* context) {
    auto& walk = *static_cast<Walk*>(context);
    if (!walk.reached.Has(place) || walk.followed.Has(place)) return false;
    walk.followed.Add(place);
    walk.more = true;
    const char* strings = StringTable(object);
    if (strings == nullptr) return false;
    for (const ElfW(Dyn)* d = object.dynamic; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag != DT_NEEDED) continue;
        const std::size_t needed = FindNeeded(strings + d->d_un.d_val);
        if (needed != kMostObjects && needed == walk.self_place) {
            walk.found = true;
            return true;
        }
        walk.reached.Add(needed);
    }
    return false;
}

}  // namespace

bool LoadedWithProgram(const void* address_in_library) noexcept {
    Walk walk;
    VisitLoadedObjects(
        address_in_library,
        [](const LoadedObject& object, std::size_t place, void* context) {
            if (object.holds_address) static_cast<Walk*>(context)->self_place = place;
            return object.holds_address;
        },
        &walk);
    if (walk.self_place == kMostObjects) return false;
    // From the main program, which heads the list, along DT_NEEDED entries
    // until no reached object is left to follow; each is followed once. (A
    // program of more objects than kMostObjects, unheard of, may be taken
    // as not at start-up: it then runs on with a null block.)
    walk.reached.Add(0);
    while (walk.more || !walk.followed.Has(0)) {
        walk.more = false;
        VisitLoadedObjects(address_in_library, FollowReached, &walk);
        if (walk.found) return true;
    }
    return false;
}

}  // namespace gmem
