// Windows: a named section backed by the paging file, in the default
// namespace of the caller's login session.
#include <windows.h>

#include "block_platform.h"

namespace gmem {
namespace {

PlatformHandle CreateMapping(const char* name, std::uint32_t size) {
    // No security attributes: default access, and the handle is not
    // inheritable. An existing section is returned as it is, size and all.
    return CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
}

void* MapView(PlatformHandle section) { return MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 0); }

void UnmapView(PlatformHandle /*section*/, void* address) { UnmapViewOfFile(address); }

void CloseMapping(PlatformHandle section) { CloseHandle(section); }

constexpr BlockPlatform kWin32Platform = {CreateMapping, MapView, UnmapView, CloseMapping};

}  // namespace

const BlockPlatform& NativeBlockPlatform() { return kWin32Platform; }

}  // namespace gmem
