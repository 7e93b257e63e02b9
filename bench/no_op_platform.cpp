// A platform table that does no work: a static buffer stands for the
// block. libgmem_empty is libgmem built over it, so loading it costs what
// loading libgmem costs apart from the block itself.
#include <gmem.h>

#include "block_platform.h"

namespace gmem {
namespace {

unsigned char buffer[GMEM_BLOCK_SIZE];

PlatformHandle CreateMapping(const char*, std::uint32_t) { return 1; }
void* MapView(PlatformHandle) { return buffer; }
void UnmapView(void*) {}
void CloseMapping(PlatformHandle) {}

constexpr BlockPlatform kNoOpPlatform = {CreateMapping, MapView, UnmapView, CloseMapping};

}  // namespace

const BlockPlatform& NativeBlockPlatform() { return kNoOpPlatform; }

}  // namespace gmem
