// A platform table that does no work: a static buffer stands for the
// block. libgmem_empty is libgmem built over it, so loading it costs what
// loading libgmem costs apart from the block itself.
#include <gmem.h>

#include "block_platform.h"

namespace gmem {
namespace {

unsigned char buffer[GMEM_BLOCK_SIZE];
char handle_target;  // never looked at: any handle but kNoHandle will do

PlatformHandle JoinObject(const char*, std::uint32_t) {
    return reinterpret_cast<PlatformHandle>(&handle_target);
}
void* MapView(PlatformHandle) { return buffer; }
void UnmapView(PlatformHandle, void*) {}
void LeaveObject(PlatformHandle) {}

constexpr BlockPlatform kNoOpPlatform = {JoinObject, MapView, UnmapView, LeaveObject};

}  // namespace

const BlockPlatform& NativeBlockPlatform() { return kNoOpPlatform; }

}  // namespace gmem
