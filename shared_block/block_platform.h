// The operating-system calls behind the shared block, as a small table.
//
// Each platform fills one table in its own folder (win32/, linux/), which
// also says what its handle is (platform_handle.h). The shared logic in
// shared_block.cpp only calls through the table, so a test can swap in a
// table of its own to make any call fail.
#pragma once

#include <cstdint>

#include "platform_handle.h"

namespace gmem {

// The platform's handle to the named object within this process.
inline constexpr PlatformHandle kNoHandle = nullptr;

struct BlockPlatform {
    // Joins the holders of the named object, making it `size` zero bytes
    // when it has none (otherwise it comes with its own size and contents;
    // on Linux this process is then counted among its holders). kNoHandle
    // on any failure; nothing is held then.
    PlatformHandle (*JoinObject)(const char* name, std::uint32_t size);
    // Maps a read/write view of the whole object; null on failure.
    void* (*MapView)(PlatformHandle handle);
    // Removes a view made by MapView of the object `handle` refers to.
    void (*UnmapView)(PlatformHandle handle, void* address);
    // Leaves the object's holders: drops this process's reference to it
    // (on Linux the last holder also removes the name).
    void (*LeaveObject)(PlatformHandle handle);
};

// The table for the platform this library was built for.
const BlockPlatform& NativeBlockPlatform();

// The table in use: the native one unless a test installed another.
const BlockPlatform& ActiveBlockPlatform();

// Installs `platform` (kept by pointer, so it must outlive its use);
// nullptr goes back to the native table. For tests.
void SetBlockPlatform(const BlockPlatform* platform);

}  // namespace gmem
