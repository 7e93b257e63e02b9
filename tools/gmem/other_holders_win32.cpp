#include <windows.h>

#include "other_holders.h"
#include "section_win32.h"

namespace gmem::tool {

int OtherHolders(const void*) {
    const HANDLE section = OpenFileMappingA(FILE_MAP_READ, FALSE, kSectionName);
    if (section == nullptr) return -1;
    const long handles = HandleCount(section);
    CloseHandle(section);
    // This handle and the one gmem.dll keeps for this process.
    return handles < 2 ? -1 : static_cast<int>(handles - 2);
}

}  // namespace gmem::tool
