#include "loaded_objects.h"

#include <cstdint>

namespace gmem {
namespace {

struct Visit {
    ElfW(Addr) address;
    LoadedObjectVisitor visit;
    void* context;
    std::size_t place;
};

int VisitOne(dl_phdr_info* info, std::size_t, void* data) {
    auto& visit = *static_cast<Visit*>(data);
    LoadedObject object;
    object.bias = info->dlpi_addr;
    if (info->dlpi_name != nullptr) object.path = info->dlpi_name;
    ElfW(Addr) lowest = UINTPTR_MAX;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        const ElfW(Addr) start = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_DYNAMIC) {
            object.dynamic = reinterpret_cast<const ElfW(Dyn)*>(start);
        } else if (segment.p_type == PT_LOAD) {
            if (start < lowest) lowest = start;
            if (visit.address >= start && visit.address - start < segment.p_memsz) object.holds_address = true;
        }
    }
    object.image_start = reinterpret_cast<const void*>(lowest);
    return visit.visit(object, visit.place++, visit.context) ? 1 : 0;
}

}  // namespace

bool VisitLoadedObjects(const void* address, LoadedObjectVisitor visit, void* context) noexcept {
    Visit state{reinterpret_cast<ElfW(Addr)>(address), visit, context, 0};
    return dl_iterate_phdr(VisitOne, &state) != 0;
}

bool FindLoadedObject(const void* address, LoadedObject& found) noexcept {
    return VisitLoadedObjects(
        address,
        [](const LoadedObject& object, std::size_t, void* context) {
            if (object.holds_address) *static_cast<LoadedObject*>(context) = object;
            return object.holds_address;
        },
        &found);
}

}  // namespace gmem
