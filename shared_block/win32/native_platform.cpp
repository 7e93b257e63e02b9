// Windows: a named section backed by the paging file, in the default
// namespace of the caller's login session.
#include <windows.h>

#include <cstdio>

#include "block_platform.h"
#include "refusal.h"
#include "section_view.h"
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

void* MapView(PlatformHandle section) {
    SectionRefusal refusal;
    void* view = MapSectionView(section, BlockSize, refusal);
    if (view == nullptr) RecordRefusal(refusal.call, refusal.error);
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
    char cause[kCauseCapacity];
    FormatSectionRefusal({refused_call, refused_error}, refused_name, cause);
    std::snprintf(line, sizeof line, "gmem: cause: %s\n", cause);
    return true;
}

}  // namespace gmem
