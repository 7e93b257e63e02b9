/*
 * Turns loader notifications into opening and releasing the block, whose current address GetBlock
 * hands to callers.
 */
#include "library_entry.h"

#include <gmem.h>

#include "runtime/library_runtime.h"
#include "shared_block.h"

namespace gmem {

void LibraryEntry(std::uint32_t Reason) {
    switch (Reason) {
        case kProcessAttach:
            // Cleared before OpenBlock runs, so it never sees an address or handle from an earlier
            // attach.
            BlockAddress = nullptr;
            MappingHandle = kNoHandle;
            OpenBlock(BlockSize);
            break;
        case kProcessDetach:
            ReleaseBlock();
            break;
        default:  // thread start and end
            break;
    }
}

void LibraryStartup() {
    SetNotificationHook(LibraryEntry);
    LibraryEntry(kProcessAttach);
}

}  // namespace gmem

extern "C" void* GetBlock(void) { return gmem::BlockAddress; }
