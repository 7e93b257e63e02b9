// The operating-system calls behind the shared block, as a small table.
//
// Each platform fills one table in its own file (block_platform_win32.cpp,
// block_platform_posix.cpp). The shared logic in shared_block.cpp only calls
// through the table, so a test can swap in a table of its own to make any
// call fail.
#pragma once

#include <cstdint>

namespace gmem {

// The platform's handle to the named object within this process; 0 is none.
using PlatformHandle = std::uintptr_t;
inline constexpr PlatformHandle kNoHandle = 0;

struct BlockPlatform {
    // Creates the named object of `size` zero bytes, or opens it when it
    // exists already (then with its own size and contents). kNoHandle on any
    // failure; nothing is held then.
    PlatformHandle (*CreateMapping)(const char* name, std::uint32_t size);
    // Maps a read/write view of the whole object; null on failure.
    void* (*MapView)(PlatformHandle handle);
    // Removes a view made by MapView.
    void (*UnmapView)(void* address);
    // Drops this process's reference to the object.
    void (*CloseMapping)(PlatformHandle handle);
};

// The table for the platform this library was built for.
const BlockPlatform& NativeBlockPlatform();

// The table in use: the native one unless a test installed another.
const BlockPlatform& ActiveBlockPlatform();

// Installs `platform` (kept by pointer, so it must outlive its use);
// nullptr goes back to the native table. For tests.
void SetBlockPlatform(const BlockPlatform* platform);

}  // namespace gmem
