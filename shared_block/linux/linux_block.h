// What this process holds of the block on Linux: the record the block's
// handle points to. The table's functions and the fork handler work on it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "holder_count.h"

namespace gmem {

struct LinuxBlock {
    int fd = -1;
    char object_name[kObjectNameCapacity] = {};
    std::size_t object_size = 0;  // as found when attaching
    std::uint32_t requested_size = 0;
    void* view = nullptr;
    std::size_t view_length = 0;
    // A fork child that could not get a description of its own shares its
    // parent's, and with it the parent's locks: it must neither unlock them
    // nor take the parent's count for its own.
    bool shares_parent_description = false;
};

// The one block this process can hold (there is one per process), or null
// while it holds none.
LinuxBlock* AttachedBlock() noexcept;

// Registers the fork handler; once per load of the library (glibc forgets
// a library's handlers when it is unloaded).
void InstallForkHandler() noexcept;

}  // namespace gmem
