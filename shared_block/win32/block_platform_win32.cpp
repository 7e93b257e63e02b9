// Windows: a named section backed by the paging file, in the default
// namespace of the caller's login session.
#include <windows.h>

#include <cstdio>

#include "block_platform.h"
#include "refusal.h"
#include "shared_block.h"

namespace gmem {
namespace {

const char* refused_call = nullptr;
unsigned long refused_error = 0;
char refused_name[32];

PlatformHandle JoinObject(const char* name, std::uint32_t size) {
    std::snprintf(refused_name, sizeof refused_name, "%s", name);
    refused_call = nullptr;
    // No security attributes: default access, and the handle is not
    // inheritable. An existing section is returned as it is, size and all.
    HANDLE section = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
    if (section == nullptr) RecordRefusal("CreateFileMappingA", GetLastError());
    return section;
}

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
bool ViewHoldsBlock(const void* view) {
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(view, &region, sizeof region) == 0) {
        RecordRefusal("VirtualQuery", GetLastError());
        return false;
    }
    // The view starts on a page, so its region starts there too.
    if (region.State != MEM_COMMIT || region.RegionSize < BlockSize) {
        RecordRefusal("VirtualQuery", ERROR_INVALID_ADDRESS);
        return false;
    }
    constexpr DWORD kSharedWritable = PAGE_READWRITE | PAGE_EXECUTE_READWRITE;
    if ((region.Protect & kSharedWritable) == 0 || (region.Protect & PAGE_GUARD) != 0) {
        RecordRefusal("VirtualQuery", ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

void* MapView(PlatformHandle section) {
    void* view = MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 0);
    if (view == nullptr) {
        RecordRefusal("MapViewOfFile", GetLastError());
        return nullptr;
    }
    if (!ViewHoldsBlock(view)) {
        UnmapViewOfFile(view);
        return nullptr;
    }
    return view;
}

void UnmapView(PlatformHandle /*section*/, void* address) { UnmapViewOfFile(address); }

void LeaveObject(PlatformHandle section) { CloseHandle(section); }

constexpr BlockPlatform kWin32Platform = {JoinObject, MapView, UnmapView, LeaveObject};

}  // namespace

const BlockPlatform& NativeBlockPlatform() { return kWin32Platform; }

void RecordRefusal(const char* call, unsigned long error) noexcept {
    refused_call = call;
    refused_error = error;
}

bool FormatRefusalCause(char (&line)[kCauseCapacity]) noexcept {
    line[0] = '\0';
    if (refused_call == nullptr) return false;
    std::snprintf(line, sizeof line, "gmem: cause: %s of \"%s\" failed with error %lu\n", refused_call,
                  refused_name, refused_error);
    return true;
}

}  // namespace gmem
