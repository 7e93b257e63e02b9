/*
 * Keeps one process-wide pointer to the table in use; null, the initial value, selects the native
 * table.
 */
#include "block_platform.h"

namespace gmem {
namespace {
const BlockPlatform* active_platform = nullptr;
}

const BlockPlatform& ActiveBlockPlatform() {
    return active_platform != nullptr ? *active_platform : NativeBlockPlatform();
}

void SetBlockPlatform(const BlockPlatform* platform) { active_platform = platform; }

}  // namespace gmem
