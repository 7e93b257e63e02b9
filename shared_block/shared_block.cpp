#include "shared_block.h"

#include "runtime/exception.h"

namespace gmem {

PlatformHandle MappingHandle = kNoHandle;
void* BlockAddress = nullptr;

void OpenBlock(std::uint32_t Size) {
    const BlockPlatform& platform = ActiveBlockPlatform();

    // Whether this created the object or opened an existing one makes no
    // difference here.
    MappingHandle = platform.JoinObject(BlockName, Size);
    if (MappingHandle == kNoHandle) {
        RaiseException(kNotCreatedMessage);
    }

    BlockAddress = platform.MapView(MappingHandle);
    if (BlockAddress == nullptr) {
        ReleaseBlock();  // closes the handle taken above
        RaiseException(kCouldNotMapMessage);
    }
}

void ReleaseBlock() noexcept {
    const BlockPlatform& platform = ActiveBlockPlatform();
    if (BlockAddress != nullptr) {
        // Cleared first: GetBlock (in a fork child made meanwhile, say)
        // never gives an address that is being unmapped.
        void* const address = BlockAddress;
        BlockAddress = nullptr;
        platform.UnmapView(MappingHandle, address);
    }
    if (MappingHandle != kNoHandle) {
        platform.LeaveObject(MappingHandle);
    }
    MappingHandle = kNoHandle;
}

}  // namespace gmem
