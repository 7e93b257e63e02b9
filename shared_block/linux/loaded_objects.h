// The objects the dynamic loader has loaded into this process, as
// dl_iterate_phdr lists them: the main program first, then the others in
// the loader's order. From the C library alone (no dladdr or _r_debug,
// which on older systems live in libdl and the loader), and with no
// memory of the heap's.
#pragma once

#include <link.h>

#include <cstddef>

namespace gmem {

struct LoadedObject {
    ElfW(Addr) bias = 0;                 // what the object's addresses are moved by
    const void* image_start = nullptr;   // the lowest of its segments
    const char* path = "";               // as the loader found it; "" for the main program
    const ElfW(Dyn)* dynamic = nullptr;  // its dynamic section, if it has one
    bool holds_address = false;          // whether a segment of it holds the address asked about
};

// Whether to stop at this object.
using LoadedObjectVisitor = bool (*)(const LoadedObject& object, std::size_t place, void* context);

// Calls `visit` on each loaded object in turn, with its place in the list
// (the main program's is 0), each told whether it holds `address`, until
// `visit` returns true; whether one did. A visit may list them again.
bool VisitLoadedObjects(const void* address, LoadedObjectVisitor visit, void* context) noexcept;

// The object holding `address`; false when none does.
bool FindLoadedObject(const void* address, LoadedObject& found) noexcept;

}  // namespace gmem
