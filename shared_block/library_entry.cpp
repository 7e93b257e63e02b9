#include "library_entry.h"

#include <gmem.h>

#include "runtime/library_runtime.h"
#include "shared_block.h"

namespace gmem {

void LibraryEntry(std::uint32_t Reason) {
    switch (Reason) {
        case DLL_PROCESS_ATTACH_CODE:
            BlockAddress = nullptr;
            MappingHandle = kNoHandle;
            OpenBlock(BlockSize);
            break;
        case DLL_PROCESS_DETACH_CODE:
            ReleaseBlock();
            break;
        default:  // thread start and end
            break;
    }
}

void LibraryStartup() {
    SetNotificationHook(LibraryEntry);
    LibraryEntry(DLL_PROCESS_ATTACH_CODE);
}

}  // namespace gmem

extern "C" void* GetBlock(void) { return gmem::BlockAddress; }
