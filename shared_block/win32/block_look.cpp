#include <windows.h>

#include <algorithm>
#include <cstring>

#include "block_look.h"
#include "observer.h"

namespace gmem::observer {

std::string BlockPlace() { return std::string("the section ") + kSectionName; }

BlockLook LookAtBlock() {
    BlockLook look;
    // Read access only, and the handle closed before this returns: an open
    // handle keeps a section alive, so a gmem watch that kept one would keep
    // the block from going when its last holder leaves.
    const HANDLE section = OpenFileMappingA(FILE_MAP_READ | SECTION_QUERY, FALSE, kSectionName);
    if (section == nullptr) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return look;
        look.state = BlockState::kUnreadable;
        look.problem = error == ERROR_INVALID_HANDLE
                           ? std::string("the name ") + kSectionName + " belongs to an object that is not a section"
                           : "cannot open " + BlockPlace() + ": " + ErrorText(error);
        return look;
    }
    const void* view = MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr) {
        look.state = BlockState::kUnreadable;
        look.problem = "cannot map " + BlockPlace() + ": " + ErrorText(GetLastError());
        CloseHandle(section);
        return look;
    }
    // A section smaller than the block (someone else's) has only its own bytes.
    const long long size = SectionSize(section);
    const std::size_t readable =
        size < 0 ? look.bytes.size() : std::min(look.bytes.size(), static_cast<std::size_t>(size));
    std::memcpy(look.bytes.data(), view, readable);
    UnmapViewOfFile(view);
    CloseHandle(section);
    look.state = BlockState::kHeld;
    return look;
}

int OtherHolders(const void*) {
    const HANDLE section = OpenFileMappingA(FILE_MAP_READ, FALSE, kSectionName);
    if (section == nullptr) return -1;
    const long handles = HandleCount(section);
    CloseHandle(section);
    // This handle and the one gmem.dll keeps for this process.
    return handles < 2 ? -1 : static_cast<int>(handles - 2);
}

}  // namespace gmem::observer
