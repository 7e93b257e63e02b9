#include "section_view.h"

#include <windows.h>

#include <cstdio>

namespace gmem {
namespace {

// Whether the view gives the block's bytes as memory every holder shares and
// may write: committed, and writable without a private copy. A section made
// elsewhere maps even when it does not: SEC_RESERVE leaves pages only
// reserved (the first touch faults), and an image's header is read-only and
// its data copy-on-write (writes would stay in this process). Under Wine a
// page another process committed in a SEC_RESERVE section stays reserved in
// this one, and faults here as well. The cause names VirtualQuery, the
// call that told; its error is its own when it failed, else what Windows
// answers for such memory: ERROR_INVALID_ADDRESS for pages not there,
// ERROR_ACCESS_DENIED for pages not writable.
SectionRefusal CheckView(const void* view, std::size_t block_size) noexcept {
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(view, &region, sizeof region) == 0) return {"VirtualQuery", GetLastError()};
    // The view starts on a page, so its region starts there too.
    if (region.State != MEM_COMMIT || region.RegionSize < block_size) return {"VirtualQuery", ERROR_INVALID_ADDRESS};
    constexpr DWORD kSharedWritable = PAGE_READWRITE | PAGE_EXECUTE_READWRITE;
    if ((region.Protect & kSharedWritable) == 0 || (region.Protect & PAGE_GUARD) != 0) {
        return {"VirtualQuery", ERROR_ACCESS_DENIED};
    }
    return {};
}

}  // namespace

void* MapSectionView(void* section, std::size_t block_size, SectionRefusal& refusal) noexcept {
    void* view = MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 0);
    if (view == nullptr) {
        refusal = {"MapViewOfFile", GetLastError()};
        return nullptr;
    }
    refusal = CheckView(view, block_size);
    if (refusal.call == nullptr) return view;
    UnmapViewOfFile(view);
    return nullptr;
}

void FormatSectionRefusal(const SectionRefusal& refusal, const char* name, char (&line)[kCauseCapacity]) noexcept {
    std::snprintf(line, sizeof line, "%s of \"%s\" failed with error %lu", refusal.call, name, refusal.error);
}

}  // namespace gmem
